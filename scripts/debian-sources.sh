# Shared by the dependency build scripts (sourced, not run): Debian source
# packages fetched and verified, and cache folders keyed by what went into them.
#   ZUZ_DEPS_CACHE   cache folder (default: ${XDG_CACHE_HOME:-$HOME/.cache}/zuzuvezi)

zuz_cache="${ZUZ_DEPS_CACHE:-${XDG_CACHE_HOME:-${HOME:-/root}/.cache}/zuzuvezi}"

zuz_sudo=()
[ "$(id -u)" -eq 0 ] || zuz_sudo=(sudo)

# Source packages need a deb-src entry; adds one for bookworm main if there is
# none, and refreshes the index when it does not list libvorbis.
zuz_ensure_deb_src() {
  local have=0
  grep -hqsE '^[[:space:]]*deb-src[[:space:]]' /etc/apt/sources.list /etc/apt/sources.list.d/*.list && have=1
  grep -hqsE '^[[:space:]]*Types:.*\bdeb-src\b' /etc/apt/sources.list.d/*.sources && have=1
  if [ "$have" -eq 0 ]; then
    echo "debian-sources: adding a deb-src entry for bookworm main"
    "${zuz_sudo[@]}" tee /etc/apt/sources.list.d/zuzuvezi-src.sources >/dev/null <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
    "${zuz_sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
  elif ! apt-cache showsrc libvorbis 2>/dev/null | grep -q '^Package: libvorbis'; then
    "${zuz_sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
  fi
}

# The newest version of a source package the archive offers.
zuz_source_version() {
  apt-cache showsrc --only-source "$1" 2>/dev/null | awk '/^Version:/ { print $2 }' | sort -V | tail -n1
}

# Downloads and unpacks PACKAGE=VERSION ... into the current folder. Only the
# sources are needed; no build dependencies are installed. apt checks every
# file against the archive's signed index; dpkg-source checks the files
# against the .dsc again before unpacking.
zuz_fetch_sources() {
  apt-get source -q --download-only "$@" >/dev/null
  local request dsc
  for request in "$@"; do
    dsc="$(ls "${request%%=*}"_*.dsc | head -n1)"
    dpkg-source -q -x "$dsc" >/dev/null
  done
}

# The project's patches on libvorbis (patches/libvorbis/*.patch, applied in
# the order of their names) and a fingerprint of them for the recipes.
zuz_vorbis_patches=("$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"/patches/libvorbis/*.patch)
zuz_vorbis_patch_key() {
  cat "${zuz_vorbis_patches[@]}" | sha256sum | cut -c1-16
}

# Applies the project's patches to the unpacked libvorbis source in DIR;
# a patch that does not apply cleanly is an error.
zuz_patch_vorbis() {
  local patch
  for patch in "${zuz_vorbis_patches[@]}"; do
    patch -d "$1" -p1 --batch --forward --quiet <"$patch" ||
      { echo "debian-sources: $(basename "$patch") does not apply to $1" >&2; return 1; }
  done
}

# A short fingerprint of a text (the recipe of a build).
zuz_key() {
  printf '%s' "$1" | sha256sum | cut -c1-12
}

# Points LINK (a stable name) at DIR (a keyed folder beside it). A real
# folder under LINK's name is left alone: that is an error.
zuz_point_link() {
  local link="$1" dir="$2"
  if [ -e "$link" ] && [ ! -L "$link" ]; then
    echo "debian-sources: $link exists and is not a link; move it away or name another prefix" >&2
    return 1
  fi
  [ "$(readlink "$link" 2>/dev/null)" = "$(basename "$dir")" ] && return 0
  ln -sfn "$(basename "$dir")" "$link.new.$$"
  mv -Tf "$link.new.$$" "$link"
}
