#!/usr/bin/env bash
# Cross-builds static libogg and libvorbis (vorbis, vorbisenc, vorbisfile) for
# i686-w64-mingw32 from Debian's source packages, with the project's own
# toolchain file, into a cache folder outside the source tree. The folder is
# named by the source versions and the build recipe (compiler, flags), so a
# build with other flags or sources is never taken for this one; the stable
# name ZUZ_DEPS_PREFIX is a link to the current one. Does nothing when that
# build is already there.
#   ZUZ_DEPS_PREFIX  stable name of the prefix (default: ${ZUZ_DEPS_CACHE}/windows-i686)
#   ZUZ_DEPS_CACHE   cache folder (default: ${XDG_CACHE_HOME:-$HOME/.cache}/zuzuvezi)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$root/scripts/debian-sources.sh"

link="${ZUZ_DEPS_PREFIX:-$zuz_cache/windows-i686}"
toolchain="$root/cmake/toolchain-mingw32.cmake"
triplet=i686-w64-mingw32
# -O3 -ffast-math as upstream builds it; the toolchain file adds SSE2 math
# (-msse2 -mfpmath=sse). Nothing newer than SSE2: the module must run on old CPUs.
c_flags_release="-O3 -ffast-math -DNDEBUG"

wanted=(lib/libogg.a lib/libvorbis.a lib/libvorbisenc.a lib/libvorbisfile.a
        lib/pkgconfig/ogg.pc lib/pkgconfig/vorbis.pc lib/pkgconfig/vorbisenc.pc
        lib/pkgconfig/vorbisfile.pc include/vorbis/vorbisenc.h include/ogg/ogg.h)
# Every file the build needs, and the recipe file that marks a finished build.
have_files() {
  local f
  for f in "${wanted[@]}"; do [ -f "$1/$f" ] || return 1; done
}
have_all() { have_files "$1" && [ -f "$1/zuz-recipe.txt" ]; }

zuz_ensure_deb_src
ogg_version="$(zuz_source_version libogg)"
vorbis_version="$(zuz_source_version libvorbis)"
if [ -z "$ogg_version" ] || [ -z "$vorbis_version" ]; then
  echo "build-windows-deps: the archive lists no libogg/libvorbis sources" >&2
  exit 1
fi
recipe="libogg=$ogg_version libvorbis=$vorbis_version
compiler=$($triplet-gcc-posix -dumpfullversion) $(sha256sum "$toolchain" | cut -c1-16)
flags=$c_flags_release"
prefix="$link-ogg$ogg_version-vorbis$vorbis_version-$(zuz_key "$recipe")"

if have_all "$prefix"; then
  zuz_point_link "$link" "$prefix"
  echo "build-windows-deps: up to date in $prefix"
  exit 0
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/zuz-deps.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cd "$work"
zuz_fetch_sources "libogg=$ogg_version" "libvorbis=$vorbis_version"

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
build_one() {
  local src="$1"
  cmake -S "$src" -B "$src/build-mingw32" "${generator[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DZUZ_DEPS_PREFIX="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="$c_flags_release" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF -DINSTALL_DOCS=OFF \
    -DINSTALL_CMAKE_PACKAGE_MODULE=ON --no-warn-unused-cli >/dev/null
  cmake --build "$src/build-mingw32" -j"$(nproc)" >/dev/null
  cmake --install "$src/build-mingw32" >/dev/null
}

# The recipe file, written last, marks a complete build; a build cut short
# is started again from nothing.
rm -rf "$prefix"
mkdir -p "$prefix"
build_one "$(ls -d "$work"/libogg-*/ | head -n1)"
build_one "$(ls -d "$work"/libvorbis-*/ | head -n1)"
if ! have_files "$prefix"; then
  echo "build-windows-deps: install incomplete in $prefix" >&2
  exit 1
fi
printf "%s\n" "$recipe" >"$prefix/zuz-recipe.txt"
zuz_point_link "$link" "$prefix"
echo "build-windows-deps: installed libogg $ogg_version and libvorbis $vorbis_version in $prefix"
