#!/usr/bin/env bash
# Checks the Debian package of vssenc on this machine: lintian finds no error,
# the package installs, vssenc runs from the PATH with the module and libvorbis
# from /usr/lib/vssenc, encodes a file, its manual page renders and its
# completion loads; then it is purged and nothing of it is left.
#   scripts/check-deb-package.sh [PACKAGE.deb]   (default: the linux preset's)
# Needs root (or sudo). It refuses to run when a vssenc package is installed
# already, and removes what it installed on every way out.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
deb="${1:-}"
if [ -z "$deb" ]; then
  deb="$(ls -t "$root"/build/linux/packages/vssenc_*.deb 2>/dev/null | head -n1 || true)"
fi
[ -n "$deb" ] && [ -f "$deb" ] || { echo "check-deb-package: no package (cmake --build --preset linux --target package)" >&2; exit 1; }
deb="$(cd "$(dirname "$deb")" && pwd)/$(basename "$deb")"

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

fail() { echo "check-deb-package: $*" >&2; exit 1; }
# lintian, sox, ogginfo and man, when missing.
"$root/scripts/install-packages.sh" native </dev/null || fail "installing the packages the checks need failed"
version="$(dpkg-deb -f "$deb" Version)"
depends="$(dpkg-deb -f "$deb" Depends)"

echo "check-deb-package: lintian $deb"
lintian --fail-on error "$deb" || fail "lintian reports errors"

# Dependencies from dpkg-shlibdeps: Debian's libraries vssenc links, but not
# Debian's libvorbis, which the package brings its own of.
for package in libsndfile1 libogg0 libsoxr0 libebur128-1 'libflac[0-9]' 'libtag1v5' 'libstdc\+\+6'; do
  [[ "$depends" =~ (^|, )$package ]] || fail "Depends lacks $package: $depends"
done
[[ ! "$depends" =~ libvorbis ]] || fail "Depends names Debian's libvorbis: $depends"
# The completion file is of no use without bash-completion.
recommends="$(dpkg-deb -f "$deb" Recommends)"
[[ "$recommends" =~ (^|, )bash-completion($|,| ) ]] || fail "Recommends lacks bash-completion: '$recommends'"

work="$(mktemp -d "${TMPDIR:-/tmp}/deb-check.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# The libraries are private: no maintainer script or trigger runs ldconfig.
dpkg-deb -e "$deb" "$work/control"
for script in preinst postinst prerm postrm triggers; do
  if [ -f "$work/control/$script" ] && grep -q ldconfig "$work/control/$script"; then
    fail "the package's $script calls ldconfig for its private libraries"
  fi
done

# The notices say that our libvorbis is patched, and with which patches.
dpkg-deb -x "$deb" "$work/files"
copyright="$work/files/usr/share/doc/vssenc/copyright"
notice="$(grep -A1 -xF 'libvorbis (libvorbis, libvorbisenc, libvorbisfile)' "$copyright" | tail -n1)"
for patch in "$root"/patches/libvorbis/*.patch; do
  [[ "$notice" == *"patches/libvorbis/${patch##*/}"* ]] || fail "the libvorbis notice does not name ${patch##*/}: $notice"
done

# changelog.gz is CHANGELOG.md in Debian's format, its newest entry this version.
zcat "$work/files/usr/share/doc/vssenc/changelog.gz" >"$work/changelog"
[ "$(dpkg-parsechangelog -l "$work/changelog" -S Version)" = "$version" ] ||
  fail "changelog.gz does not start with version $version"
items="$(awk '/^## /{n++} n==1 && /^- /' "$root/CHANGELOG.md" | wc -l)"
[ "$(dpkg-parsechangelog -l "$work/changelog" -S Changes | grep -c '^  \* ')" -eq "$items" ] ||
  fail "changelog.gz does not hold the $items items of CHANGELOG.md's newest release"
rm -rf "$work/control" "$work/files" "$work/changelog"
# dpkg, waiting up to five minutes while apt or dpkg of another job holds
# dpkg's lock; its output goes to $work/dpkg.log.
run_dpkg() {
  local rc
  for _ in $(seq 1 150); do
    rc=0
    "${sudo_cmd[@]}" dpkg "$@" </dev/null >"$work/dpkg.log" 2>&1 || rc=$?
    if [ "$rc" -eq 0 ] || ! grep -q 'lock' "$work/dpkg.log"; then
      return "$rc"
    fi
    sleep 2
  done
  return "$rc"
}
installed=0
cleanup() {
  if [ "$installed" -eq 1 ]; then
    run_dpkg --purge vssenc || { cat "$work/dpkg.log" >&2; echo "check-deb-package: could not purge vssenc" >&2; }
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# One check at a time on this machine (dpkg would refuse a second one anyway).
exec 9>/var/lock/zuzuvezi-deb-check.lock
flock -w 900 9 || fail "another package check holds /var/lock/zuzuvezi-deb-check.lock"

# Known to dpkg in any state but "not-installed" (purged packages answer so,
# or not at all).
package_present() {
  local status
  status="$(dpkg-query -W -f='${Status}' vssenc 2>/dev/null)" || return 1
  [ -n "$status" ] && [[ "$status" != *not-installed ]]
}
if package_present; then
  fail "a vssenc package is installed already; remove it first (dpkg --purge vssenc)"
fi

# The package's paths, and which of them exist before it is installed
# (/usr/bin and the like do, and must stay).
dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|; s|/$||' | grep -v '^$' | sort -u >"$work/paths"
while read -r path; do
  [ -e "$path" ] || [ -L "$path" ] && echo "$path"
done <"$work/paths" >"$work/before"

echo "check-deb-package: installing vssenc $version"
installed=1
# Images that keep no manual pages or documents (dpkg path-exclude) still
# get this package's, so that the checks below see them.
run_dpkg --path-include='/usr/share/man/man1/vssenc.1.gz' --path-include='/usr/share/doc/vssenc/*' -i "$deb" ||
  { cat "$work/dpkg.log" >&2; fail "dpkg -i failed"; }

cd "$work"
[ "$(command -v vssenc)" = /usr/bin/vssenc ] || fail "vssenc on the PATH is $(command -v vssenc || echo nothing)"
vssenc --version >version.txt 2>&1 || { cat version.txt >&2; fail "vssenc --version failed"; }
grep -qx "vssenc $version (.*)" version.txt || { cat version.txt >&2; fail "vssenc --version does not name $version"; }
grep -q "^plug-in: .*, module $version, .*(/usr/lib/vssenc/ZuZuvezi.vss)" version.txt ||
  { cat version.txt >&2; fail "the module from /usr/lib/vssenc with version $version was not loaded"; }

# The loader takes the x86-64-v3 libvorbis exactly on a CPU that has the
# features, the baseline beside the module otherwise.
expect_libraries() {
  local want="$1" out
  shift
  out="$(env "$@" vssenc --version 2>&1 | sed -n 's/^library: //p')"
  [ -n "$out" ] || fail "vssenc --version lists no libvorbis ($*)"
  while read -r library; do
    [ "$(dirname "$library")" = "$want" ] || fail "libvorbis from $library, expected $want ($*)"
  done <<<"$out"
}
expect_libraries /usr/lib/vssenc GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA
if /lib64/ld-linux-x86-64.so.2 --help | grep -q 'x86-64-v3 (supported, searched)'; then
  expect_libraries /usr/lib/vssenc/glibc-hwcaps/x86-64-v3
fi

# The installed module's folder is not the user's: the settings are in ~/.config/vssenc.
env -u XDG_CONFIG_HOME HOME="$work/home" vssenc --show-settings >settings.txt 2>&1 || true
grep -q "^Settings file:   $work/home/.config/vssenc/Encoder.cfg" settings.txt ||
  { cat settings.txt >&2; fail "the installed vssenc does not read the user's settings folder"; }

sox -n -r 44100 -c 2 -b 16 tone.wav synth 3 sine 440 sine 660 2>/dev/null
vssenc -Q -q 4 -t 'Package check' tone.wav || fail "vssenc could not encode"
ogginfo tone.ogg >ogginfo.txt 2>&1 || { cat ogginfo.txt >&2; fail "ogginfo rejects the output"; }
grep -q 'title=Package check' ogginfo.txt || fail "the title is missing from the output"

MANPAGER=cat man vssenc >man.txt 2>man.err || { cat man.err >&2; fail "man vssenc failed"; }
grep -q '^NAME' man.txt && grep -q 'vssenc' man.txt || fail "man vssenc shows no manual page"
bash -c '. /usr/share/bash-completion/completions/vssenc && complete -p vssenc' >/dev/null ||
  fail "the bash completion does not register for vssenc"
copyright=/usr/share/doc/vssenc/copyright
grep -q '^BSD 3-Clause License$' "$copyright" || fail "$copyright lacks the project's licence"
for library in 'libvorbis (libvorbis, libvorbisenc, libvorbisfile)' libogg libsndfile libFLAC libsoxr libebur128; do
  grep -qxF "$library" "$copyright" || fail "$copyright has no notice for $library"
done

echo "check-deb-package: purging vssenc"
run_dpkg --purge vssenc || { cat "$work/dpkg.log" >&2; fail "dpkg --purge failed"; }
installed=0
! package_present || fail "dpkg still lists vssenc"
while read -r path; do
  if { [ -e "$path" ] || [ -L "$path" ]; } && ! grep -qxF "$path" "$work/before"; then
    fail "left behind after purge: $path"
  fi
done <"$work/paths"
echo "check-deb-package: vssenc $version installed, ran, encoded and was removed without a trace"
