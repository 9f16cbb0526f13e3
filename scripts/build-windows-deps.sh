#!/usr/bin/env bash
# Cross-builds static libogg and libvorbis (vorbis, vorbisenc, vorbisfile) for
# i686-w64-mingw32 from Debian's source packages, with the project's own
# toolchain file, into a cache folder outside the source tree. libvorbis gets
# the project's patches (patches/libvorbis: the encoder's hot loops
# vectorised) and is built twice: for SSE2 (lib/libvorbis*.a) and for AVX2
# with FMA (lib/libvorbis-avx2.a, lib/libvorbisenc-avx2.a), the second copy
# with every symbol it defines renamed with the prefix zuz_avx2_, so that one
# module links both and picks one by the CPU (encoder/vorbis_api.cpp).
# include/vorbis-simd/vorbis_simd.h declares the patched loops and the scalar
# ones they replace, for the test that compares them;
# include/vorbis-simd/vorbis_parallel.h the analysis in stages, for the
# encoding pass that analyses blocks on several threads. The folder is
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
avx2_flags="-mavx2 -mfma"
avx2_prefix=zuz_avx2_

wanted=(lib/libogg.a lib/libvorbis.a lib/libvorbisenc.a lib/libvorbisfile.a
        lib/pkgconfig/ogg.pc lib/pkgconfig/vorbis.pc lib/pkgconfig/vorbisenc.pc
        lib/pkgconfig/vorbisfile.pc include/vorbis/vorbisenc.h include/ogg/ogg.h
        lib/libvorbis-avx2.a lib/libvorbisenc-avx2.a include/vorbis-simd/vorbis_simd.h
        include/vorbis-simd/vorbis_parallel.h)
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
flags=$c_flags_release avx2=$avx2_flags prefix=$avx2_prefix patches=$(zuz_vorbis_patch_key)"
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
# build_one SOURCE BUILD-FOLDER INSTALL-PREFIX [EXTRA C FLAGS]
build_one() {
  local src="$1" build="$2" install="$3" extra="${4:-}"
  cmake -S "$src" -B "$build" "${generator[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DZUZ_DEPS_PREFIX="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="$c_flags_release${extra:+ $extra}" \
    -DCMAKE_INSTALL_PREFIX="$install" -DCMAKE_PREFIX_PATH="$prefix" \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF -DINSTALL_DOCS=OFF \
    -DINSTALL_CMAKE_PACKAGE_MODULE=ON --no-warn-unused-cli >/dev/null
  cmake --build "$build" -j"$(nproc)" >/dev/null
  cmake --install "$build" >/dev/null
}

# The recipe file, written last, marks a complete build; a build cut short
# is started again from nothing.
rm -rf "$prefix"
mkdir -p "$prefix"
ogg_src="$(ls -d "$work"/libogg-*/ | head -n1)"
vorbis_src="$(ls -d "$work"/libvorbis-*/ | head -n1)"
zuz_patch_vorbis "$vorbis_src"
build_one "$ogg_src" "$ogg_src/build-mingw32" "$prefix"
build_one "$vorbis_src" "$vorbis_src/build-mingw32" "$prefix"
install -D -m 644 "$vorbis_src/lib/vorbis_simd.h" "$prefix/include/vorbis-simd/vorbis_simd.h"
install -D -m 644 "$vorbis_src/lib/vorbis_parallel.h" "$prefix/include/vorbis-simd/vorbis_parallel.h"

# The AVX2 copy: every symbol libvorbis and libvorbisenc define gets the
# prefix (C names carry a leading underscore on i686), in both archives, so
# the copies' calls to each other stay inside the copy; libogg and the C
# library are shared.
avx2="$work/avx2"
build_one "$vorbis_src" "$vorbis_src/build-mingw32-avx2" "$avx2" "$avx2_flags"
"$triplet-nm" -g --defined-only "$avx2/lib/libvorbis.a" "$avx2/lib/libvorbisenc.a" |
  awk -v p="$avx2_prefix" 'NF == 3 { s = $3; print s, (substr(s, 1, 1) == "_") ? "_" p substr(s, 2) : p s }' |
  sort -u >"$work/avx2.syms"
for lib in vorbis vorbisenc; do
  "$triplet-objcopy" --redefine-syms="$work/avx2.syms" "$avx2/lib/lib$lib.a" "$prefix/lib/lib$lib-avx2.a"
done
if ! have_files "$prefix"; then
  echo "build-windows-deps: install incomplete in $prefix" >&2
  exit 1
fi
printf "%s\n" "$recipe" >"$prefix/zuz-recipe.txt"
zuz_point_link "$link" "$prefix"
echo "build-windows-deps: installed libogg $ogg_version and libvorbis $vorbis_version in $prefix"
