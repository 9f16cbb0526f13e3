#!/usr/bin/env bash
# scripts/release.sh on a machine that lacks the Windows build's packages
# installs them before it builds anything. The script runs from a copy of
# scripts/ with stand-ins for sudo, dpkg, dpkg-query, apt-get and cmake first
# on the PATH: dpkg-query reports the cross packages missing, every stand-in
# records its call, and apt-get refuses the install, so the run stops there.
#   release-installs-packages.sh SOURCE_DIR WORK_DIR
set -euo pipefail

[ $# -eq 2 ] || { echo "usage: $0 SOURCE_DIR WORK_DIR" >&2; exit 2; }
source_dir="$1"
work="$2"
rm -rf "$work"
mkdir -p "$work/clone" "$work/bin"
cp -a "$source_dir/scripts" "$work/clone/"
log="$work/calls.log"
: >"$log"

# What a Debian 12 machine needs for the Windows build and its Wine runs.
cross=(g++-mingw-w64-i686-posix binutils-mingw-w64 wine wine32:i386 wine64 fonts-wine xvfb xauth
       clang-14 lld llvm)

stub() {
  printf '#!/usr/bin/env bash\n%s\n' "$2" >"$work/bin/$1"
  chmod +x "$work/bin/$1"
}
stub sudo 'exec "$@"'
stub dpkg-query "
for p in ${cross[*]}; do [ \"\${!#}\" = \"\$p\" ] && exit 1; done
printf 'install ok installed'"
stub dpkg "echo \"dpkg \$*\" >>'$log'
case \"\$1\" in --print-architecture) echo amd64 ;; esac"
stub apt-get "echo \"apt-get \$*\" >>'$log'
case \"\$*\" in *install*) echo 'apt-get (stand-in): not installing' >&2; exit 100 ;; esac"
stub cmake "echo \"cmake \$*\" >>'$log'; exit 1"

rc=0
PATH="$work/bin:$PATH" "$work/clone/scripts/release.sh" "$work/out" </dev/null >"$work/release.log" 2>&1 || rc=$?

failures=0
fail() { echo "release-installs-packages: $*" >&2; failures=$((failures + 1)); }
[ "$rc" -ne 0 ] || fail "release.sh succeeded although the packages could not be installed"
grep -qx 'dpkg --add-architecture i386' "$log" || fail "the i386 architecture was not added"
install_line="$(grep -m1 '^apt-get .*install' "$log" || true)"
[ -n "$install_line" ] || fail "apt-get install was never called"
for p in "${cross[@]}"; do
  [[ " $install_line " == *" $p "* ]] || fail "apt-get install does not ask for $p: $install_line"
done
! grep -q '^cmake ' "$log" || fail "cmake ran before the packages were installed"
if [ "$failures" -ne 0 ]; then
  echo "--- calls:" >&2; cat "$log" >&2
  echo "--- release.sh said:" >&2; cat "$work/release.log" >&2
  exit 1
fi
echo "release-installs-packages: release.sh asked apt for ${cross[*]} before building"
