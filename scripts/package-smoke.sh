#!/usr/bin/env bash
# The Windows package as a user installs it, under Wine:
#   scripts/package-smoke.sh ZuZuvezi-<version>-win32.zip PACKAGE_SMOKE.exe
# Unzips the package into a fresh folder with a Japanese name (a Shift-JIS
# 0x5C trail byte in it), then runs the test host (tests/windows/package_smoke.cpp),
# which loads the module from there, encodes a test signal beside it and
# opens and closes the settings dialog with OK. Checks the encoded file with
# ogginfo, the settings file the dialog wrote, and that nothing else appeared
# in the folder; the folder is removed at the end. Needs an X display
# (Xvfb in the test run) for the dialog.
set -euo pipefail

[ $# -eq 2 ] || { echo "usage: $0 PACKAGE.zip PACKAGE_SMOKE.exe" >&2; exit 2; }
here="$(cd "$(dirname "$0")" && pwd)"
zip="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
host="$2"
fail() { echo "package-smoke: $*" >&2; exit 1; }
[ -f "$zip" ] || fail "no package $zip"
[ -n "${DISPLAY:-}" ] || fail "no X display (run inside Xvfb)"

work="$(mktemp -d "${TMPDIR:-/tmp}/package-smoke.XXXXXX")"
trap 'rm -rf "$work"' EXIT
# The same name as ExpectedFolder in package_smoke.cpp.
folder="$work/root/ソフト 配布テスト"
mkdir -p "$folder"
(cd "$folder" && cmake -E tar xf "$zip")
package="$(basename "$zip" .zip)"
[ -f "$folder/$package/ZuZuvezi.vss" ] || fail "the package holds no $package/ZuZuvezi.vss"
(cd "$folder/$package" && ls -A | sort) >"$work/before"

# Wine reads Unix file names in the locale's character set: without the
# Japanese UTF-8 locale on the system, the name would arrive as ASCII
# garbage. A private copy of that locale (LOCPATH) leaves the system as it is;
# wine-run.sh sets LC_ALL=ja_JP.UTF-8, which also gives code page 932.
mkdir "$work/locale"
localedef -i ja_JP -f UTF-8 "$work/locale/ja_JP.UTF-8" >/dev/null 2>&1 ||
  [ -f "$work/locale/ja_JP.UTF-8/LC_CTYPE" ] || fail "localedef could not build ja_JP.UTF-8"
export LOCPATH="$work/locale"

winpath() { printf 'Z:%s' "${1//\//\\}"; }
"$here/wine-run.sh" "$host" "$(winpath "$work/root")" || fail "the test host failed"

out="$folder/$package/test-signal.ogg"
[ -s "$out" ] || fail "no encoded file beside the module"
ogginfo "$out" >"$work/ogginfo" 2>&1 || { cat "$work/ogginfo" >&2; fail "ogginfo rejects the encoded file"; }
grep -q 'title=ソフト 配布テスト' "$work/ogginfo" || { cat "$work/ogginfo" >&2; fail "the Japanese title did not reach the stream"; }
grep -q 'Playback length: 0m:02.000s' "$work/ogginfo" || { cat "$work/ogginfo" >&2; fail "the stream is not two seconds long"; }

cfg="$folder/$package/Encoder.cfg"
[ -f "$cfg" ] || fail "OK in the dialog wrote no Encoder.cfg beside the module"
grep -q '^\[VERevezar\]' "$cfg" || fail "Encoder.cfg has no [VERevezar] section"

# The plug-in writes its settings file and nothing else.
{ cat "$work/before"; printf '%s\n' Encoder.cfg test-signal.ogg; } | sort >"$work/expected"
(cd "$folder/$package" && ls -A | sort) >"$work/after"
diff "$work/expected" "$work/after" >&2 || fail "the folder holds other files than expected"
echo "package-smoke: $package loaded from a Japanese folder, encoded, dialog opened and closed"
