#!/usr/bin/env bash
# Runs a Windows program of this build under Wine (the build's test emulator):
#   scripts/wine-run.sh PROGRAM.exe [ARGS...]
# The prefix is the build folder's wine-prefix (ZUZ_WINEPREFIX overrides); the
# build's bin folder is on the DLL search path. The ANSI code page is 932.
set -eu

[ $# -ge 1 ] || { echo "usage: $0 PROGRAM [ARGS...]" >&2; exit 2; }
here="$(cd "$(dirname "$0")" && pwd)"

# The build folder: the nearest folder above the program with a CMakeCache.txt.
build="${ZUZ_WINE_BUILD_DIR:-}"
if [ -z "$build" ]; then
  dir="$(cd "$(dirname "$1")" 2>/dev/null && pwd || pwd)"
  while [ "$dir" != / ] && [ ! -f "$dir/CMakeCache.txt" ]; do dir="$(dirname "$dir")"; done
  [ -f "$dir/CMakeCache.txt" ] && build="$dir" || build="$(pwd)"
fi

export WINEPREFIX="${ZUZ_WINEPREFIX:-$build/wine-prefix}"
export WINEARCH=win32
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# Set for Wine only: the shell would warn when the locale is not generated
# (Wine does not need it generated to pick code page 932).
locale=(env LC_ALL=ja_JP.UTF-8)
bin="$build/bin"
WINEPATH="Z:${bin//\//\\}"
export WINEPATH

# Create the prefix on first use. Then make sure a persistent server runs and
# Wine's background services were started detached from our standard handles:
# a test driver waiting for its pipes to close would otherwise wait for those
# long-lived processes too. (The test scripts start the server themselves.)
[ -f "$WINEPREFIX/.zuzuvezi-ready" ] || "$here/wine-prefix.sh" "$WINEPREFIX"
# The lock's descriptor is closed for Wine's processes, which outlive us.
(
  flock 9
  if wineserver "-p${ZUZ_WINESERVER_LINGER:-600}" </dev/null >/dev/null 2>&1 9>&-; then
    "${locale[@]}" wine cmd /c exit 0 </dev/null >/dev/null 2>&1 9>&- || true
  fi
) 9>"$WINEPREFIX.server-lock"

# Wine's 32-bit loader now and then dies of a Unix SIGSEGV of its own (a fault
# inside Wine's signal handling, seen under parallel load), after or before
# the program ran. A Windows program's own crash never looks like that: Wine
# turns it into an exception and an exit code. Only such deaths are run
# again, with the output of the failed attempt dropped; each retry is logged
# to wine-retries.log in the build folder, which scripts/test-all.sh reports.
attempts="${ZUZ_WINE_ATTEMPTS:-4}"
out="$(mktemp "${TMPDIR:-/tmp}/wine-run.XXXXXX")"
err="$out.err"
trap 'rm -f "$out" "$err"' EXIT
for ((attempt = 1; ; attempt++)); do
  rc=0
  "${locale[@]}" wine "$@" >"$out" 2>"$err" || rc=$?
  if [ "$rc" -ne $((128 + 11)) ] || [ "$attempt" -ge "$attempts" ]; then
    break
  fi
  echo "wine-run: Wine died of SIGSEGV (attempt $attempt of $attempts); running again" >&2
  # One line per retry, for the test summary.
  echo "$(date -u +%FT%TZ) attempt $attempt: $*" >>"$build/wine-retries.log"
done
cat "$out"
cat "$err" >&2
exit "$rc"
