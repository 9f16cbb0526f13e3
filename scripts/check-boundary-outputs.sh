#!/usr/bin/env bash
# The files the loaded-module test wrote when ZUZ_BOUNDARY_OUTPUT_DIR named a
# folder, checked by the Vorbis tools:
#   scripts/check-boundary-outputs.sh FOLDER
# *.ogg go to ogginfo as they are; *.wav (the RIFF-wrapped format) must carry
# the Ogg stream as their data chunk: its 66-byte header says where, and the
# chunk alone must satisfy ogginfo and decode with oggdec.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 FOLDER" >&2; exit 2; }
folder="$1"
fail() { echo "check-boundary-outputs: $*" >&2; exit 1; }
work="$(mktemp -d "${TMPDIR:-/tmp}/boundary-outputs.XXXXXX")"
trap 'rm -rf "$work"' EXIT
shopt -s nullglob
files=("$folder"/*.ogg "$folder"/*.wav)
[ ${#files[@]} -eq 4 ] || fail "expected 4 files in $folder, found ${#files[@]}"
for f in "${files[@]}"; do
  case "$f" in
    *.ogg) stream="$f" ;;
    *.wav)
      [ "$(head -c 4 "$f")" = RIFF ] || fail "$f: no RIFF header"
      size=$(od -An -tu4 -j62 -N4 "$f" | tr -d ' ')
      stream="$work/$(basename "$f" .wav).data.ogg"
      tail -c +67 "$f" | head -c "$size" >"$stream"
      ;;
  esac
  report="$work/$(basename "$f").ogginfo"
  ogginfo "$stream" >"$report" 2>&1 || { cat "$report" >&2; fail "ogginfo rejects $f"; }
  if grep -qi 'warning\|error' "$report"; then cat "$report" >&2; fail "ogginfo warns about $f"; fi
  oggdec -Q -o /dev/null "$stream" || fail "oggdec cannot decode $f"
done
echo "check-boundary-outputs: ${#files[@]} files accepted by ogginfo and oggdec"
