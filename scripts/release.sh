#!/usr/bin/env bash
# Makes both release artifacts and their checksums:
#   scripts/release.sh [OUT_DIR]     (default: build/release)
# the Windows package (cmake --build --preset windows --target package) and
# the Debian package of vssenc (cmake --build --preset linux --target package),
# configuring either preset first when it has no build yet, then copies them
# to OUT_DIR and writes SHA256SUMS there (check with: sha256sum -c SHA256SUMS).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/build/release}"
cd "$root"

# The project's libvorbis for both builds (nothing to do when up to date).
"$root/scripts/build-native-vorbis.sh" </dev/null
"$root/scripts/build-windows-deps.sh" </dev/null
for preset in windows linux; do
  [ -f "build/$preset/build.ninja" ] || cmake --preset "$preset" </dev/null
  cmake --build --preset "$preset" --target package </dev/null
done
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/linux/CMakeCache.txt)"
artifacts=("build/windows/packages/ZuZuvezi-$version-win32.zip"
           "build/linux/packages/vssenc_${version}_$(dpkg --print-architecture).deb")

rm -rf "$out"
mkdir -p "$out"
for artifact in "${artifacts[@]}"; do
  [ -f "$artifact" ] || { echo "release: $artifact was not made" >&2; exit 1; }
  cp "$artifact" "$out/"
done
(cd "$out" && sha256sum -- "${artifacts[@]##*/}" >SHA256SUMS && sha256sum --quiet -c SHA256SUMS)
echo "release: $out"
sed 's/^/  /' "$out/SHA256SUMS"
