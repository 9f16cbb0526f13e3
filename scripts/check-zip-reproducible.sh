#!/usr/bin/env bash
# Two builds of one commit give the same Windows package, byte for byte:
#   scripts/check-zip-reproducible.sh FIRST.zip SECOND_BUILD_DIR DEPS_PREFIX
# Configures a second build tree of the module alone (no tests) with the
# same toolchain and the already built libogg/libvorbis in DEPS_PREFIX,
# makes its package, and compares it with FIRST.zip; on a difference, names
# the entries that differ.
set -euo pipefail

[ $# -eq 3 ] || { echo "usage: $0 FIRST.zip SECOND_BUILD_DIR DEPS_PREFIX" >&2; exit 2; }
root="$(cd "$(dirname "$0")/.." && pwd)"
first="$1"
second="$2"
deps="$3"
[ -f "$first" ] || { echo "check-zip-reproducible: no $first" >&2; exit 1; }

rm -rf "$second"
cmake -S "$root" -B "$second" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw32.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DZUZ_BUILD_TESTS=OFF -DZUZ_DEPS_PREFIX="$deps" >"$second.log" 2>&1 ||
  { cat "$second.log" >&2; exit 1; }
cmake --build "$second" -j 8 --target package >>"$second.log" 2>&1 || { cat "$second.log" >&2; exit 1; }
again="$second/packages/$(basename "$first")"
if cmp -s "$first" "$again"; then
  echo "check-zip-reproducible: $(basename "$first") is the same from both builds ($(sha256sum <"$first" | cut -c1-64))"
  rm -rf "$second" "$second.log"
  exit 0
fi
echo "check-zip-reproducible: $first and $again differ" >&2
mkdir -p "$second/a" "$second/b"
(cd "$second/a" && cmake -E tar xf "$first")
(cd "$second/b" && cmake -E tar xf "$again")
diff -r "$second/a" "$second/b" >&2 || true
unzip -lv "$first" >&2 2>/dev/null || true
unzip -lv "$again" >&2 2>/dev/null || true
exit 1
