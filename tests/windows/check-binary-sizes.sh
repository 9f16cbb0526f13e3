#!/usr/bin/env bash
# The sizes file the build writes names every Windows binary with the size
# stat reports, and every byte count the README gives on a line naming one of
# them is the built file's, so a figure there cannot go stale unnoticed.
#   check-binary-sizes.sh SIZES README FILE...
set -euo pipefail

[ $# -ge 3 ] || { echo "usage: $0 SIZES README FILE..." >&2; exit 2; }
sizes="$1"
readme="$2"
shift 2

failures=0
for path in "$@"; do
  name="$(basename "$path")"
  actual="$(stat -L -c %s "$path")"
  if ! grep -qxF "$name $actual" "$sizes"; then
    echo "$sizes does not give $name as $actual bytes:" >&2
    cat "$sizes" >&2
    failures=$((failures + 1))
  fi
  # "1948672 bytes" or "1,948,672 bytes"
  while IFS= read -r figure; do
    bytes="${figure% bytes}"
    if [ "${bytes//,/}" != "$actual" ]; then
      echo "README gives $name as $figure; the build's is $actual bytes" >&2
      failures=$((failures + 1))
    fi
  done < <(grep -F -- "$name" "$readme" | grep -oE '[0-9][0-9,]* bytes' || true)
done
[ "$failures" -eq 0 ] || exit 1
echo "check-binary-sizes: $(tr '\n' ' ' <"$sizes")"
