#!/usr/bin/env bash
# Installs what is missing, then builds and tests the presets linux (and its
# Debian package, installed, used and purged again), linux-asan, windows
# (32-bit, tests under Wine inside Xvfb, the ZIP package among them), fuzz
# (each fuzz target for a bounded time, plus its corpus replay) and tsan (the
# stress tests under ThreadSanitizer, then again for several rounds while busy
# loops hold all cores but two); last, the release artifacts with their
# SHA256SUMS in build/release.
# Exits nonzero when any step of any preset fails.
set -uo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
jobs="$(nproc)"
logs="$root/build/logs"

step() { printf '\n=== %s\n' "$*"; }

step "packages"
"$root/scripts/install-packages.sh" </dev/null || { echo "test-all: package installation failed" >&2; exit 1; }

cache="${ZUZ_DEPS_CACHE:-${XDG_CACHE_HOME:-${HOME:-/root}/.cache}/zuzuvezi}"
export ZUZ_DEPS_PREFIX="${ZUZ_DEPS_PREFIX:-$cache/windows-i686}"
step "native libvorbis (x86-64, x86-64-v3), also with AddressSanitizer and UBSan, and with ThreadSanitizer"
"$root/scripts/build-native-vorbis.sh" </dev/null || { echo "test-all: building the native libvorbis failed" >&2; exit 1; }
"$root/scripts/build-native-vorbis.sh" --sanitize </dev/null ||
  { echo "test-all: building the native libvorbis with sanitizers failed" >&2; exit 1; }
"$root/scripts/build-native-vorbis.sh" --tsan </dev/null ||
  { echo "test-all: building the native libvorbis with ThreadSanitizer failed" >&2; exit 1; }
step "Windows dependencies ($ZUZ_DEPS_PREFIX)"
"$root/scripts/build-windows-deps.sh" </dev/null || { echo "test-all: building libogg/libvorbis for Windows failed" >&2; exit 1; }

mkdir -p "$logs"
rm -f "$logs"/*-ctest.log "$logs"/windows.status
declare -A result

# configure + build + test one native preset.
run_native() {
  local preset="$1"
  step "$preset: configure and build"
  if ! cmake --preset "$preset" </dev/null || ! cmake --build --preset "$preset" -j "$jobs" </dev/null; then
    result[$preset]="build failed"
    return 1
  fi
  step "$preset: test"
  ctest --preset "$preset" -j "$jobs" </dev/null 2>&1 | tee "$logs/$preset-ctest.log"
  local rc=${PIPESTATUS[0]}
  result[$preset]="$( [ "$rc" -eq 0 ] && echo passed || echo "tests failed (ctest $rc)")"
  return "$rc"
}

# The windows preset's build and tests run inside Xvfb with one persistent
# wineserver for the whole run; the server and its processes end before Xvfb.
run_windows() {
  local preset=windows build="$root/build/windows"
  step "$preset: configure"
  cmake --preset "$preset" </dev/null || { result[$preset]="configure failed"; return 1; }
  step "$preset: Wine prefix"
  "$root/scripts/wine-prefix.sh" "$build/wine-prefix" </dev/null || { result[$preset]="Wine prefix failed"; return 1; }
  step "$preset: build and test under Xvfb"
  local status="$logs/windows.status"
  rm -f "$status" "$build/wine-retries.log"
  rm -rf "$build/settings-roundtrip"
  WINEPREFIX="$build/wine-prefix" JOBS="$jobs" LOGS="$logs" STATUS="$status" \
  xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    export WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    # A server left from a run outside Xvfb would have no display for windows.
    wineserver -k </dev/null >/dev/null 2>&1
    wineserver -w </dev/null >/dev/null 2>&1
    wineserver -p </dev/null >/dev/null 2>&1
    env LC_ALL=ja_JP.UTF-8 wine cmd /c exit 0 </dev/null >/dev/null 2>&1
    if cmake --build --preset windows -j "$JOBS" </dev/null; then
      ctest --preset windows -j "$JOBS" </dev/null 2>&1 | tee "$LOGS/windows-ctest.log"
      echo "ctest ${PIPESTATUS[0]}" >"$STATUS"
    else
      echo "build 1" >"$STATUS"
    fi
    wineserver -k </dev/null >/dev/null 2>&1
    wineserver -w </dev/null >/dev/null 2>&1
    true
  ' </dev/null
  local what rc
  read -r what rc <"$status" 2>/dev/null || { what=xvfb-run; rc=1; }
  if [ "$rc" -ne 0 ]; then
    [ "$what" = ctest ] && result[$preset]="tests failed (ctest $rc)" || result[$preset]="$what failed"
    return 1
  fi
  result[$preset]=passed
}

# The Debian package of vssenc from the linux build: lintian, then installed
# on this machine, used from the PATH and purged (scripts/check-deb-package.sh).
# A step of its own, not a ctest: it changes the system's packages.
run_deb_package() {
  step "linux: Debian package (build, lintian, install, use, purge)"
  if cmake --build --preset linux --target package </dev/null && "$root/scripts/check-deb-package.sh" </dev/null; then
    result[deb]=passed
  else
    result[deb]=failed
    return 1
  fi
}

# Both packages again (nothing is rebuilt) with their checksums in build/release;
# the Windows step stopped its wineserver, so none may be left afterwards.
run_release() {
  step "release artifacts and SHA256SUMS (scripts/release.sh)"
  . "$root/scripts/wine-server.sh"
  if ! "$root/scripts/release.sh" </dev/null; then
    result[release]=failed
    return 1
  fi
  if zuz_wineserver_running "$root/build/windows/wine-prefix"; then
    echo "test-all: scripts/release.sh left a wineserver running" >&2
    result[release]="failed (a wineserver left running)"
    return 1
  fi
  result[release]=passed
}

# The settings file written by the dialog under Wine, read by the native vssenc.
run_roundtrip() {
  step "settings round trip: Windows dialog to native vssenc"
  if "$root/scripts/check-settings-roundtrip.sh" </dev/null; then
    result[roundtrip]=passed
  else
    result[roundtrip]=failed
    return 1
  fi
}

# The tsan preset's tests again, round after round, while busy loops hold all
# cores but two: a race that needs one thread to run late shows up only when
# threads are starved. The loops end with the rounds (and after 15 minutes at
# the latest, should this script be killed).
run_tsan_under_load() {
  local rounds=10 busy=$((jobs > 2 ? jobs - 2 : 0)) loops=() i
  step "tsan: $rounds rounds with $busy of $jobs cores busy"
  trap '[ ${#loops[@]} -eq 0 ] || kill "${loops[@]}" 2>/dev/null' EXIT
  for ((i = 0; i < busy; i++)); do
    timeout 900 bash -c 'while :; do :; done' </dev/null &
    loops+=($!)
  done
  ctest --preset tsan --repeat until-fail:"$rounds" </dev/null 2>&1 | tee "$logs/tsan-load-ctest.log"
  local rc=${PIPESTATUS[0]}
  [ ${#loops[@]} -eq 0 ] || kill "${loops[@]}" 2>/dev/null
  wait "${loops[@]}" 2>/dev/null
  loops=()
  trap - EXIT
  result[tsan-load]="$( [ "$rc" -eq 0 ] && echo passed || echo "tests failed (ctest $rc)")"
  return "$rc"
}

failed=0
run_native linux || failed=1
run_deb_package || failed=1
run_native linux-asan || failed=1
run_windows || failed=1
run_roundtrip || failed=1
run_release || failed=1
rm -rf "$root/build/fuzz/fuzz-findings"
run_native fuzz || failed=1
run_native tsan && run_tsan_under_load || failed=1

step "summary"
for preset in linux deb linux-asan windows roundtrip release fuzz tsan tsan-load; do
  echo "$preset: ${result[$preset]:-not run}"
  log="$logs/$preset-ctest.log"
  if [ -f "$log" ]; then
    grep -E '^[0-9]+% tests passed|^Total Test time' "$log" | sed 's/^/  /'
    sed -n '/^The following tests FAILED:/,/^Errors while running CTest/p' "$log" | sed 's/^/  /'
  fi
done
retries="$root/build/windows/wine-retries.log"
if [ -n "${result[windows]:-}" ]; then
  if [ -s "$retries" ]; then
    echo "windows: $(wc -l <"$retries") run(s) repeated after Wine itself crashed (scripts/wine-run.sh):"
    sed 's/^/  /' "$retries"
  else
    echo "windows: no run repeated after a Wine crash"
  fi
fi
findings="$root/build/fuzz/fuzz-findings"
if [ -d "$findings" ] && [ -n "$(ls -A "$findings")" ]; then
  echo "fuzz findings (add each to tests/fuzz/regressions/<target>/ once fixed):"
  ls "$findings" | sed 's/^/  /'
fi
exit "$failed"
