#!/usr/bin/env bash
# Writes the Debian changelog of the package from CHANGELOG.md:
#   debian-changelog.sh CHANGELOG.md PACKAGE VERSION MAINTAINER EPOCH >changelog
# Each "## VERSION" or "## VERSION (YYYY-MM-DD)" heading is an entry (dated
# that day, or, when it has no date, at EPOCH, which only the newest may
# lack), each "### group" a "[ group ]" line, each "- item" a "* item" with
# its continuation lines, indented by two spaces, kept below it; backticks go.
# The newest entry must be VERSION, so that no package goes out with the
# changelog of another release.
set -euo pipefail

[ $# -eq 5 ] || { echo "usage: $0 CHANGELOG.md PACKAGE VERSION MAINTAINER EPOCH" >&2; exit 2; }
changelog="$1" package="$2" version="$3" maintainer="$4" epoch="$5"

newest="$(sed -n 's/^## \([^ ]*\).*/\1/p' "$changelog" | head -n1)"
if [ "$newest" != "$version" ]; then
  echo "debian-changelog: the newest release in $changelog is '${newest}', not $version" >&2
  exit 1
fi
if sed -n '/^## /p' "$changelog" | tail -n +2 | grep -qv '^## [^ ]* ([0-9-]*)$'; then
  echo "debian-changelog: every release in $changelog but the newest needs its date: ## X.Y.Z (YYYY-MM-DD)" >&2
  exit 1
fi

# One entry: header, changes, trailer.
entry_end() {
  [ -n "$1" ] || return 0
  local when
  if [ -n "$2" ]; then when="$(date -u -R -d "$2 00:00:00")"; else when="$(date -u -R -d "@$epoch")"; fi
  printf '\n -- %s  %s\n' "$maintainer" "$when"
}
current="" date="" pending_blank=0 first=1
while IFS= read -r line || [ -n "$line" ]; do
  line="${line//\`/}"
  case "$line" in
    "## "*)
      entry_end "$current" "$date"
      current="${line#\#\# }"
      current="${current%% *}"
      date=""
      [[ "$line" =~ \(([0-9]{4}-[0-9]{2}-[0-9]{2})\)$ ]] && date="${BASH_REMATCH[1]}"
      [ "$first" -eq 1 ] || echo
      first=0
      printf '%s (%s) unstable; urgency=medium\n' "$package" "$current"
      pending_blank=1
      ;;
    "### "*)
      [ -n "$current" ] || continue
      echo
      printf '  [ %s ]\n' "${line#\#\#\# }"
      pending_blank=0
      ;;
    "- "*)
      [ -n "$current" ] || continue
      [ "$pending_blank" -eq 0 ] || echo
      pending_blank=0
      printf '  * %s\n' "${line#- }"
      ;;
    "  "*)
      [ -n "$current" ] || continue
      printf '    %s\n' "${line#  }"
      ;;
  esac
done <"$changelog"
entry_end "$current" "$date"
