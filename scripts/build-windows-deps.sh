#!/usr/bin/env bash
# Cross-builds static libogg and libvorbis (vorbis, vorbisenc, vorbisfile) for
# i686-w64-mingw32 from Debian's source packages into a cache prefix outside
# the source tree. Does nothing when the libraries are already there.
#   ZUZ_DEPS_PREFIX  install prefix (default: ${ZUZ_DEPS_CACHE}/mingw32)
#   ZUZ_DEPS_CACHE   cache folder (default: ${XDG_CACHE_HOME:-$HOME/.cache}/zuzuvezi)
set -euo pipefail

cache="${ZUZ_DEPS_CACHE:-${XDG_CACHE_HOME:-${HOME:-/root}/.cache}/zuzuvezi}"
prefix="${ZUZ_DEPS_PREFIX:-$cache/mingw32}"
triplet=i686-w64-mingw32

wanted=(lib/libogg.a lib/libvorbis.a lib/libvorbisenc.a lib/libvorbisfile.a
        lib/pkgconfig/ogg.pc lib/pkgconfig/vorbis.pc lib/pkgconfig/vorbisenc.pc
        lib/pkgconfig/vorbisfile.pc include/vorbis/vorbisenc.h include/ogg/ogg.h)
have_all() {
  local f
  for f in "${wanted[@]}"; do [ -f "$prefix/$f" ] || return 1; done
}
if have_all; then
  echo "build-windows-deps: up to date in $prefix"
  exit 0
fi

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

# Source packages need a deb-src entry; add one for bookworm main if there is none.
has_deb_src() {
  grep -hqsE '^[[:space:]]*deb-src[[:space:]]' /etc/apt/sources.list /etc/apt/sources.list.d/*.list && return 0
  grep -hqsE '^[[:space:]]*Types:.*\bdeb-src\b' /etc/apt/sources.list.d/*.sources && return 0
  return 1
}
if ! has_deb_src; then
  echo "build-windows-deps: adding a deb-src entry for bookworm main"
  "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/zuzuvezi-src.sources >/dev/null <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
elif ! apt-cache showsrc libvorbis 2>/dev/null | grep -q '^Package: libvorbis'; then
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/zuz-deps.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cd "$work"
# Only the sources are needed; no build dependencies are installed. apt checks
# every file against the archive's signed index; dpkg-source checks the
# files against the .dsc again before unpacking.
apt-get source -q --download-only libogg libvorbis >/dev/null
for dsc in libogg_*.dsc libvorbis_*.dsc; do
  dpkg-source -q -x "$dsc" >/dev/null
done

toolchain="$work/toolchain.cmake"
cat >"$toolchain" <<TC
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER $triplet-gcc-posix)
set(CMAKE_CXX_COMPILER $triplet-g++-posix)
set(CMAKE_RC_COMPILER $triplet-windres)
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_FIND_ROOT_PATH /usr/$triplet $prefix)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
TC

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
build_one() {
  local src="$1"
  cmake -S "$src" -B "$src/build-mingw32" "${generator[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF -DINSTALL_DOCS=OFF \
    -DINSTALL_CMAKE_PACKAGE_MODULE=ON --no-warn-unused-cli >/dev/null
  cmake --build "$src/build-mingw32" -j"$(nproc)" >/dev/null
  cmake --install "$src/build-mingw32" >/dev/null
}

mkdir -p "$prefix"
build_one "$(ls -d "$work"/libogg-*/ | head -n1)"
build_one "$(ls -d "$work"/libvorbis-*/ | head -n1)"

if ! have_all; then
  echo "build-windows-deps: install incomplete in $prefix" >&2
  exit 1
fi
echo "build-windows-deps: installed libogg and libvorbis in $prefix"
