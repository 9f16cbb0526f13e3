#!/usr/bin/env bash
# Makes both release artifacts and their checksums:
#   scripts/release.sh [OUT_DIR]     (default: build/release)
# the Windows package (cmake --build --preset windows --target package) and
# the Debian package of vssenc (cmake --build --preset linux --target package),
# configuring either preset first when it has no build yet, then copies them
# to OUT_DIR and writes SHA256SUMS there (check with: sha256sum -c SHA256SUMS).
# Installs the Debian packages both builds need when they are missing. The
# Windows build runs its test programs under Wine to list their tests; a
# wineserver it starts for that is stopped when the script ends.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/build/release}"
cd "$root"
. "$root/scripts/wine-server.sh"

"$root/scripts/install-packages.sh" release </dev/null

# The prefix the build's Wine runs use (scripts/wine-run.sh); a server that
# served it before this script is left alone.
wine_prefix="${ZUZ_WINEPREFIX:-$root/build/windows/wine-prefix}"
server_before=0
zuz_wineserver_running "$wine_prefix" && server_before=1
stop_wineserver() {
  if [ "$server_before" -eq 0 ] && zuz_wineserver_running "$wine_prefix"; then
    WINEPREFIX="$wine_prefix" wineserver -k </dev/null >/dev/null 2>&1 || true
    WINEPREFIX="$wine_prefix" wineserver -w </dev/null >/dev/null 2>&1 || true
  fi
}
trap stop_wineserver EXIT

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
