#!/usr/bin/env bash
# The settings file that the dialog's OK wrote under Wine, read by the native
# vssenc: both builds must see the same record.
#   scripts/check-settings-roundtrip.sh [WINDOWS_BUILD_DIR [LINUX_BUILD_DIR]]
# WINDOWS_BUILD_DIR/settings-roundtrip holds Encoder.cfg and record.txt, the
# record the Windows module read back from that file through its format
# table, in the form vssenc --show-settings prints (written by
# settings_dialog_tests). Run it after the windows and linux presets' tests.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
windows="${1:-$root/build/windows}"
linux="${2:-$root/build/linux}"
dir="$windows/settings-roundtrip"
vssenc="$linux/bin/vssenc"

fail() { echo "settings round trip: $*" >&2; exit 1; }
[ -s "$dir/Encoder.cfg" ] && [ -s "$dir/record.txt" ] ||
  fail "$dir has no Encoder.cfg and record.txt (did the Windows dialog tests run?)"
[ -x "$vssenc" ] || fail "no native vssenc at $vssenc"

fields='^(Flags|Bitrate|Quality|LpfCutOffFreq|MinBitrate|MaxBitrate):'
native="$("$vssenc" --show-settings --config-dir "$dir" </dev/null 2>&1)" || fail "vssenc --show-settings failed"
if ! diff -u <(tr -d '\r' <"$dir/record.txt") <(grep -E "$fields" <<<"$native") >&2; then
  fail "the native vssenc reads a different record (- Windows, + native)"
fi
echo "settings round trip: the native vssenc reads the record the Windows module read back"
