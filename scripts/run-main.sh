#!/usr/bin/env bash
# The main job: builds the native tree where needed, then runs vssenc.
# Without arguments it encodes a short built-in test signal (a plucked C major
# chord) and says where the file went; with arguments they go to vssenc as
# they are, e.g.  scripts/run-main.sh -q 6 song.wav
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
build="$root/build/linux"

# Build messages go to standard error, so `-o -` output stays clean.
if [ -f CMakePresets.json ]; then
  [ -f "$build/CMakeCache.txt" ] || cmake --preset linux >&2
  cmake --build --preset linux --target vssenc >&2
else
  [ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >&2
  cmake --build "$build" --target vssenc >&2
fi
vssenc="$build/bin/vssenc"

if [ $# -gt 0 ]; then
  exec "$vssenc" "$@"
fi

out="$root/out"
mkdir -p "$out"
"$vssenc" --test-signal "$out/test-signal.wav"
echo "The test signal was encoded to $out/test-signal.ogg"
echo "Listen with e.g.: ffplay -nodisp -autoexit $out/test-signal.ogg   (or ogg123, mpv)"
