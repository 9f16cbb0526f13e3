#!/usr/bin/env bash
# Short encodes through vssenc, the module and the project's libvorbis under
# valgrind's memcheck, on both variants of the library (the one the loader
# picks on this CPU, and the baseline with AVX2 and FMA hidden from it), at
# several rates, channel counts, sample formats and modes. Any error memcheck
# reports (a read or write outside a block, an uninitialised value that
# decides a branch, a leak of a block no pointer reaches) fails the run; the
# one leak of libvorbisenc itself is suppressed (libvorbis.supp).
#   encodes-under-memcheck.sh BIN_DIR WORK_DIR
set -euo pipefail

bin="$1" work="$2"
supp="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/libvorbis.supp"
rm -rf "$work"
mkdir -p "$work"

# name, sox input options, vssenc mode
cases=(
  "stereo-44100-s16-q4|-r 44100 -c 2 -b 16 -e signed-integer|-q 4"
  "mono-48000-s24-managed128|-r 48000 -c 1 -b 24 -e signed-integer|-b 128"
  "stereo-22050-f32-q-1|-r 22050 -c 2 -b 32 -e floating-point|-q -1"
  "six-44100-s16-managed256-hard|-r 44100 -c 6 -b 16 -e signed-integer|-b 256 -m 200 -M 320 --hard-limit"
  "stereo-96000-u8-q9|-r 96000 -c 2 -b 8 -e unsigned-integer|-q 9"
  "mono-8000-s16-q0|-r 8000 -c 1 -b 16 -e signed-integer|-q 0"
)
variants=("loaded|" "baseline|GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA")

failed=0
for c in "${cases[@]}"; do
  IFS='|' read -r name sox_opts mode <<<"$c"
  # Noise and a falling tone with silence at the end: long and short blocks.
  # shellcheck disable=SC2086
  sox -n $sox_opts "$work/$name.wav" synth 0.6 whitenoise vol 0.3 synth 0.6 sine mix 3000-200 pad 0 0.2
  for v in "${variants[@]}"; do
    IFS='|' read -r vname venv <<<"$v"
    out="$work/$name-$vname.ogg" log="$work/$name-$vname.memcheck"
    # shellcheck disable=SC2086
    if ! env $venv valgrind -q --tool=memcheck --error-exitcode=99 --leak-check=full \
         --errors-for-leak-kinds=definite --track-origins=yes --suppressions="$supp" --log-file="$log" \
         "$bin/vssenc" -Q -s 1 $mode -o "$out" "$work/$name.wav"; then
      echo "FAILED: $name on the $vname variant:"
      cat "$log"
      failed=1
      continue
    fi
    if [ -s "$log" ]; then
      echo "FAILED: $name on the $vname variant: memcheck reported"
      cat "$log"
      failed=1
      continue
    fi
    ogginfo -q "$out" >/dev/null || { echo "FAILED: $name on the $vname variant: ogginfo rejects the output"; failed=1; }
    echo "ok: $name, $vname variant"
  done
done
exit "$failed"
