# Sourced by the scripts that start Wine: whether a wineserver serves a prefix.
#   zuz_wineserver_running PREFIX
# A server works in a folder named after the prefix's device and inode
# (server-<dev>-<inode>, in hexadecimal), which identifies its prefix even
# when other prefixes' servers run beside it.

zuz_wineserver_running() {
  local prefix="$1" want pid cwd
  [ -d "$prefix" ] || return 1
  # shellcheck disable=SC2046
  want="$(printf 'server-%x-%x' $(stat -L -c '%d %i' "$prefix"))"
  for pid in $(pgrep wineserver 2>/dev/null); do
    cwd="$(readlink "/proc/$pid/cwd" 2>/dev/null)" || continue
    [ "${cwd##*/}" = "$want" ] && return 0
  done
  return 1
}
