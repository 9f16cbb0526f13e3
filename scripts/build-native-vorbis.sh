#!/usr/bin/env bash
# Builds libvorbis (vorbis, vorbisenc, vorbisfile) for the native build from
# Debian's source package with the project's patches (patches/libvorbis: the
# encoder's hot loops vectorised), as shared libraries with upstream's -O3 -ffast-math,
# in two variants: the x86-64 baseline and x86-64-v3 (AVX2, FMA). The build
# copies both beside the module, the v3 one under glibc-hwcaps/x86-64-v3/,
# where the dynamic loader takes it only on a CPU that has those features.
# libogg is Debian's package. The libraries carry Debian's sonames and a
# RUNPATH of $ORIGIN, so each finds its siblings of the same variant.
# include/vorbis-simd/vorbis_simd.h declares the patched loops and the scalar
# ones they replace, for the test that compares them;
# include/vorbis-simd/vorbis_parallel.h the analysis in stages, for the
# encoding pass that analyses blocks on several threads.
#
# With --sanitize, the same build with AddressSanitizer and UBSan added (the
# linux-asan preset links it, so that the patched loops run under a memory
# checker in the whole encoder), under the stable name linux-x86-64-asan.
# With --tsan, with ThreadSanitizer (the tsan preset links it, so that the
# sanitizer sees every access of the analysis stages that run on several
# threads), under the stable name linux-x86-64-tsan.
#
# The result lives in a cache folder outside the source tree, named by the
# source version and the build recipe (compiler, flags); the stable name
# ZUZ_NATIVE_VORBIS_PREFIX is a link to the current one. Does nothing when
# that build is already there.
#   ZUZ_NATIVE_VORBIS_PREFIX  stable name (default: ${ZUZ_DEPS_CACHE}/linux-x86-64,
#                             with --sanitize ${ZUZ_DEPS_CACHE}/linux-x86-64-asan,
#                             with --tsan ${ZUZ_DEPS_CACHE}/linux-x86-64-tsan)
#   ZUZ_DEPS_CACHE            cache folder (default: ${XDG_CACHE_HOME:-$HOME/.cache}/zuzuvezi)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$root/scripts/debian-sources.sh"

flavour=linux-x86-64 sanitize_flags=""
case "${1:-}" in
  "") ;;
  --sanitize)
    flavour=linux-x86-64-asan
    sanitize_flags="-fsanitize=address,undefined -fno-sanitize=shift-base -fno-omit-frame-pointer -fno-sanitize-recover=all" ;;
  --tsan)
    flavour=linux-x86-64-tsan
    sanitize_flags="-fsanitize=thread -fno-omit-frame-pointer" ;;
  *) echo "usage: build-native-vorbis.sh [--sanitize | --tsan]" >&2; exit 2 ;;
esac
link="${ZUZ_NATIVE_VORBIS_PREFIX:-$zuz_cache/$flavour}"
cc="${CC:-gcc}"
common_flags="-O3 -ffast-math -fsigned-char -g${sanitize_flags:+ $sanitize_flags}"
declare -A variant_flags=([x86-64]="-march=x86-64 -mtune=generic" [x86-64-v3]="-march=x86-64-v3")
configure_options="--disable-static --enable-shared --disable-docs --disable-examples --disable-oggtest"

wanted=(lib/libvorbis.so.0 lib/libvorbisenc.so.2 lib/libvorbisfile.so.3 lib/libvorbis.so
        lib/libvorbisenc.so lib/libvorbisfile.so lib/pkgconfig/vorbisenc.pc include/vorbis/vorbisenc.h
        include/vorbis-simd/vorbis_simd.h include/vorbis-simd/vorbis_parallel.h)
have_files() {
  local f v
  for v in "${!variant_flags[@]}"; do
    for f in "${wanted[@]}"; do [ -e "$1/$v/$f" ] || return 1; done
  done
}
# The recipe file, written last, marks a finished build.
have_all() { have_files "$1" && [ -f "$1/zuz-recipe.txt" ]; }

zuz_ensure_deb_src
vorbis_version="$(zuz_source_version libvorbis)"
if [ -z "$vorbis_version" ]; then
  echo "build-native-vorbis: the archive lists no libvorbis sources" >&2
  exit 1
fi
recipe="libvorbis=$vorbis_version libogg-dev=$(dpkg-query -W -f='${Version}' libogg-dev) patches=$(zuz_vorbis_patch_key)
compiler=$("$cc" -dumpfullversion) flags=$common_flags
x86-64=${variant_flags[x86-64]} x86-64-v3=${variant_flags[x86-64-v3]}
configure=$configure_options"
prefix="$link-vorbis$vorbis_version-$(zuz_key "$recipe")"

if have_all "$prefix"; then
  zuz_point_link "$link" "$prefix"
  echo "build-native-vorbis: up to date in $prefix"
  exit 0
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/zuz-vorbis.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cd "$work"
zuz_fetch_sources "libvorbis=$vorbis_version"
src="$(ls -d "$work"/libvorbis-*/ | head -n1)"
zuz_patch_vorbis "$src"

# The run path goes to the linker through a response file: written in LDFLAGS,
# make and the shell would both try to expand $ORIGIN.
printf '%s\n' '-rpath' '$ORIGIN' '--enable-new-dtags' >"$work/runpath.opts"

rm -rf "$prefix"
for variant in "${!variant_flags[@]}"; do
  out="$work/build-$variant"
  mkdir -p "$out"
  (
    cd "$out"
    # shellcheck disable=SC2086
    "$src/configure" -q --prefix="$prefix/$variant" $configure_options CC="$cc" \
      CFLAGS="$common_flags ${variant_flags[$variant]}" LDFLAGS="-Wl,@$work/runpath.opts${sanitize_flags:+ $sanitize_flags}" >log 2>&1 ||
      { tail -n 30 log >&2; exit 1; }
    # libtool would put the install folder into the run path too: $ORIGIN only.
    sed -i -e 's/^hardcode_libdir_flag_spec=.*/hardcode_libdir_flag_spec=""/' -e 's/^runpath_var=.*/runpath_var=/' libtool
    { make -j"$(nproc)" && make install; } >>log 2>&1 || { tail -n 30 log >&2; exit 1; }
  )
  find "$prefix/$variant" -name '*.la' -delete
  install -D -m 644 "$src/lib/vorbis_simd.h" "$prefix/$variant/include/vorbis-simd/vorbis_simd.h"
  install -D -m 644 "$src/lib/vorbis_parallel.h" "$prefix/$variant/include/vorbis-simd/vorbis_parallel.h"
done

if ! have_files "$prefix"; then
  echo "build-native-vorbis: install incomplete in $prefix" >&2
  exit 1
fi
printf '%s\n' "$recipe" >"$prefix/zuz-recipe.txt"
zuz_point_link "$link" "$prefix"
echo "build-native-vorbis: installed libvorbis $vorbis_version (x86-64, x86-64-v3) in $prefix"
