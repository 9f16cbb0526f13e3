#!/usr/bin/env bash
# Screenshot of the settings dialog under Wine, for the README and as a test:
#   scripts/dialog-screenshot.sh SHOW_PROGRAM.exe OUT.png
# Runs the program (tests/windows/settings_dialog_show.cpp) on the X display
# in $DISPLAY (Xvfb in the test run), captures the dialog's window to OUT.png
# and fails when the window does not appear or the capture is blank.
set -euo pipefail

[ $# -eq 2 ] || { echo "usage: $0 SHOW_PROGRAM.exe OUT.png" >&2; exit 2; }
here="$(cd "$(dirname "$0")" && pwd)"
program="$1"
out="$2"
[ -n "${DISPLAY:-}" ] || { echo "dialog-screenshot: no X display (run inside Xvfb)" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/dialog-shot.XXXXXX")"
pid=""
cleanup() {
  touch "$work/done"
  [ -z "$pid" ] || wait "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/settings"

# Wine's paths: Z: is the Unix root.
winpath() { printf 'Z:%s' "${1//\//\\}"; }
"$here/wine-run.sh" "$program" "$(winpath "$work/settings")" "$(winpath "$work/rect")" "$(winpath "$work/done")" \
  >"$work/log" 2>&1 &
pid=$!

for _ in $(seq 1 600); do
  [ -s "$work/rect" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$work/rect" ]; then
  cat "$work/log" >&2
  echo "dialog-screenshot: the dialog window did not appear" >&2
  exit 1
fi
read -r left top width height < <(tr -d '\r' <"$work/rect")

# With Wine's virtual desktop the dialog is drawn inside the desktop's X
# window, whose origin is the Windows screen's origin; without one it is a
# top-level X window at the same screen position.
desktop="$(xwininfo -root -tree | awk '/Wine desktop/ { print $1; exit }')"
sleep 0.5
rm -f "$out"
if [ -n "$desktop" ]; then
  import -window "$desktop" -crop "${width}x${height}+${left}+${top}" +repage "$out"
else
  import -window root -crop "${width}x${height}+${left}+${top}" +repage "$out"
fi
touch "$work/done"
rc=0
wait "$pid" || rc=$?
pid=""
if [ "$rc" -ne 0 ]; then
  cat "$work/log" >&2
  echo "dialog-screenshot: the dialog program failed ($rc)" >&2
  exit 1
fi

[ -s "$out" ] || { echo "dialog-screenshot: no capture written" >&2; exit 1; }
size="$(identify -format '%wx%h' "$out")"
[ "$size" = "${width}x${height}" ] || { echo "dialog-screenshot: capture is $size, window ${width}x${height}" >&2; exit 1; }
# Not blank: some spread of brightness, and dark pixels (text, frames) on
# the light dialog face.
spread="$(convert "$out" -colorspace Gray -format '%[fx:standard_deviation]' info:)"
dark="$(convert "$out" -colorspace Gray -threshold 40% -negate -format '%[fx:mean]' info:)"
if ! awk -v s="$spread" -v d="$dark" 'BEGIN { exit !(s > 0.05 && d > 0.01 && d < 0.6) }'; then
  echo "dialog-screenshot: capture looks blank (spread $spread, dark fraction $dark)" >&2
  exit 1
fi
echo "dialog-screenshot: $out ($size, spread $spread, dark fraction $dark)"
