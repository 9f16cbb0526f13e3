#!/usr/bin/env bash
# Installs the Debian packages both builds and their tests need, only when
# something is missing. Safe to run again; needs root (or sudo).
#   install-packages.sh          everything (native and Windows builds, tests)
#   install-packages.sh native   only what the native build and vssenc need
#   install-packages.sh release  the native and Windows builds (both packages)
#                                without the fuzzing compiler
set -euo pipefail

native=(cmake ninja-build g++ pkg-config libvorbis-dev libogg-dev libsndfile1-dev
        libsimpleini-dev libcli11-dev libgtest-dev googletest libbenchmark-dev
        vorbis-tools sox ffmpeg locales dpkg-dev make libflac-dev flac
        libsoxr-dev libebur128-dev libtag1-dev python3-mutagen groff-base lintian man-db parallel
        opus-tools strace valgrind libopusfile-dev)
# clang, lld and llvm: the boundary classes in Microsoft's C++ ABI, their link,
# and llvm-undname for the check of the module's exports.
cross=(g++-mingw-w64-i686-posix binutils-mingw-w64 wine wine32:i386 wine64 fonts-wine
       xvfb xauth x11-utils imagemagick fonts-ipafont-gothic clang-14 lld llvm procps)
# clang with libFuzzer and the sanitizer runtimes, for the fuzz preset.
fuzz=(clang-14 libclang-rt-14-dev)
cross_norec=(libxrender1:i386 libxcursor1:i386 libxi6:i386 libxrandr2:i386
             libxinerama1:i386 libxcomposite1:i386 libxfixes3:i386 libgnutls30:i386)

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

case "${1:-}" in
  "") ;;
  native) fuzz=() cross=() cross_norec=() ;;
  release) fuzz=() ;;
  *) echo "usage: $0 [native|release]" >&2; exit 2 ;;
esac

missing=()
for p in "${native[@]}" "${fuzz[@]}" "${cross[@]}" "${cross_norec[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "install-packages: installing ${missing[*]}"
if [ ${#cross[@]} -gt 0 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo_cmd[@]}" dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q "${native[@]}" "${fuzz[@]}" "${cross[@]}"
if [ ${#cross_norec[@]} -gt 0 ]; then
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${cross_norec[@]}"
fi
