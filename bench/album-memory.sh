#!/usr/bin/env bash
# Peak resident memory of vssenc over a large album of short files: N files
# (default 5000) of 0.2 s, mono 16-bit at 44.1 kHz, encoded with -j 64, once
# with --album-gain (every file's measurement waits for the album) and once
# with --replaygain (track values only, each file done on its own). Prints a
# Markdown table; the peak is wait4's, as bench_measure reports it. Not a
# test: it never fails on memory.
#   bench/album-memory.sh [FILES] [VSSENC]
# Environment: BENCH_DIR (work folder; default build/bench/album).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
files="${1:-5000}"
vssenc="${2:-$root/build/linux/bin/vssenc}"
measure="$root/build/linux/bin/bench_measure"
work="${BENCH_DIR:-$root/build/bench/album}"
[ -x "$measure" ] || cmake --build --preset linux --target bench_measure >/dev/null

rm -rf "$work"
mkdir -p "$work/in" "$work/out"
sox -n -r 44100 -c 1 -b 16 "$work/one.wav" synth 0.2 pinknoise vol 0.5
inputs=()
for ((i = 0; i < files; i++)); do
  name="$(printf '%s/in/%05d.wav' "$work" "$i")"
  cp "$work/one.wav" "$name"
  inputs+=("$name")
done

run() {
  rm -rf "$work/out" && mkdir -p "$work/out"
  # wall s, processor s, peak KiB, status
  set -- $("$measure" "$vssenc" -Q -j 64 --overwrite --output-dir "$work/out" "$@" "${inputs[@]}")
  [ "$4" -eq 0 ] || { echo "album-memory: vssenc exited $4" >&2; exit 1; }
  printf '%s %s\n' "$3" "$1"
}
read -r album_kib album_s < <(run --album-gain)
read -r track_kib track_s < <(run --replaygain)

echo "| $files files of 0.2 s, -j 64 | peak resident memory | wall time |"
echo "|---|---|---|"
printf '| --album-gain | %d MiB | %.1f s |\n' $((album_kib / 1024)) "$album_s"
printf '| --replaygain (track values only) | %d MiB | %.1f s |\n' $((track_kib / 1024)) "$track_s"
