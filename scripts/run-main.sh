#!/usr/bin/env bash
# The main job: builds the native tree where needed, then runs vssenc.
# Without arguments it encodes a short built-in test signal (a plucked C major
# chord) and says where the file went; with arguments they go to vssenc as
# they are, e.g.  scripts/run-main.sh -q 6 song.wav
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/linux"

# What the native build needs (packages, our libvorbis), made when missing;
# build messages go to standard error, so `-o -` output stays clean. The
# configure step always runs (it is cheap, and picks up changed CMake files and
# presets). The build runs in the source folder; vssenc runs in the caller's,
# so relative file names work.
"$root/scripts/install-packages.sh" native >&2 </dev/null
"$root/scripts/build-native-vorbis.sh" >&2 </dev/null
(
  cd "$root"
  cmake --preset linux >&2
  cmake --build --preset linux --target vssenc >&2
)
vssenc="$build/bin/vssenc"

if [ $# -gt 0 ]; then
  exec "$vssenc" "$@"
fi

out="$root/out"
mkdir -p "$out"
# The test signal is ours: each run replaces the last one.
"$vssenc" --overwrite --test-signal "$out/test-signal.wav"
echo "The test signal was encoded to $out/test-signal.ogg"
echo "Listen with e.g.: ffplay -nodisp -autoexit $out/test-signal.ogg   (or ogg123, mpv)"
