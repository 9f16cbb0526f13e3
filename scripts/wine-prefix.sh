#!/usr/bin/env bash
# Creates the 32-bit Wine prefix the Windows tests run in, when it is missing:
#   scripts/wine-prefix.sh PREFIX
# Japanese UI fonts map to the IPA Gothic fonts, and a virtual desktop gives
# dialogs a window manager (caption bars drawn, fast window creation).
set -euo pipefail

prefix="${1:-${WINEPREFIX:-}}"
[ -n "$prefix" ] || { echo "usage: $0 PREFIX" >&2; exit 2; }
mkdir -p "$(dirname "$prefix")"
prefix="$(cd "$(dirname "$prefix")" && pwd)/$(basename "$prefix")"
export WINEPREFIX="$prefix" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="


stamp="$prefix/.zuzuvezi-ready"
[ -f "$stamp" ] && exit 0

# One creator at a time (parallel test runs may all find it missing).
exec 9>"$prefix.lock"
flock 9
[ -f "$stamp" ] && exit 0

rm -rf "$prefix"
echo "wine-prefix: creating $prefix" >&2
env LC_ALL=ja_JP.UTF-8 wineboot -i </dev/null >/dev/null 2>&1
wineserver -w

# Registry settings as a UTF-16 .reg file: the font names are Japanese, and
# command-line arguments would depend on the Unix locale being installed.
reg="$prefix/drive_c/zuzuvezi.reg"
{
  printf 'Windows Registry Editor Version 5.00\r\n\r\n'
  printf '[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n'
  printf '"ＭＳ Ｐゴシック"="IPAPGothic"\r\n'
  printf '"ＭＳ ゴシック"="IPAGothic"\r\n\r\n'
  printf '[HKEY_CURRENT_USER\\Software\\Wine\\Explorer]\r\n'
  printf '"Desktop"="Default"\r\n\r\n'
  printf '[HKEY_CURRENT_USER\\Software\\Wine\\Explorer\\Desktops]\r\n'
  printf '"Default"="1024x768"\r\n\r\n'
} | iconv -f UTF-8 -t UTF-16 >"$reg"
wine regedit /S 'C:\zuzuvezi.reg' </dev/null >/dev/null 2>&1
wineserver -w
rm -f "$reg"
if ! grep -q IPAPGothic "$prefix/user.reg" || ! grep -q '1024x768' "$prefix/user.reg"; then
  echo "wine-prefix: registry settings did not take" >&2
  exit 1
fi
touch "$stamp"
echo "wine-prefix: ready" >&2
