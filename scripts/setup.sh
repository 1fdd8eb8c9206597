#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12 amd64, and enables
# Debian's source packages, from which the build takes the sources of the
# toolkit's codec libraries; does nothing when everything is already there.
# Run as root (or with sudo available).
set -euo pipefail

packages=(
  cmake make
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686
  mingw-w64-i686-dev mingw-w64-tools
  wine wine32:i386 libwine-dev:i386
  gstreamer1.0-plugins-base:i386 gstreamer1.0-plugins-good:i386
  googletest
  nasm dpkg-dev
  xvfb xauth ffmpeg libxml2-utils python3-pil
)

# A source package the build fetches; when apt knows it, the source entries
# are there.
probe_source=libdeflate
source_list=/etc/apt/sources.list.d/debian-src.sources

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

has_source_entry() {
  apt-cache showsrc "$probe_source" 2>/dev/null | grep -q '^Package:'
}

# deb-src stanzas for the enabled Debian deb stanzas of the deb822 lists
# (same URIs, suites, components and key), for those that lack one.
source_stanzas() {
  local file
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] && [ "$file" != "$source_list" ] || continue
    awk '
      function flush() {
        if (types ~ /(^| )deb( |$)/ && types !~ /deb-src/ && enabled !~ /^[Nn]o/ && uris ~ /debian/) {
          print "Types: deb-src"
          printf "%s", body
          print ""
        }
        types = ""; enabled = ""; uris = ""; body = ""
      }
      /^[ \t]*#/ { next }
      /^[ \t]*$/ { flush(); next }
      {
        field = tolower($1)
        value = $0; sub(/^[^:]*:[ \t]*/, "", value)
        if (field == "types:") { types = value; next }
        if (field == "enabled:") enabled = value
        if (field == "uris:") uris = value
        body = body $0 "\n"
      }
      END { flush() }
    ' "$file"
  done
}

need_update=0
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  as_root dpkg --add-architecture i386
  need_update=1
fi
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ! -f "$source_list" ] && ! has_source_entry; then
  stanzas=$(source_stanzas)
  if [ -z "$stanzas" ]; then
    echo "setup: no Debian deb822 entry (/etc/apt/sources.list.d/*.sources) to add a deb-src entry beside;" \
      "add one for your Debian suites, the build fetches source packages with apt-get source" >&2
    exit 1
  fi
  printf '# Debian source packages, for the codec libraries the build compiles.\n%s\n' "$stanzas" |
    as_root tee "$source_list" >/dev/null
  echo "setup: enabled Debian's source packages in $source_list"
  need_update=1
fi

if [ "${#missing[@]}" -eq 0 ] && [ "$need_update" -eq 0 ]; then
  exit 0
fi

if dpkg-query -W -f='${Status}' wine64 2>/dev/null | grep -q 'install ok installed'; then
  echo "setup: wine64 is installed; a 32-bit prefix needs it removed" >&2
fi

export DEBIAN_FRONTEND=noninteractive
as_root apt-get update -q
if ! has_source_entry; then
  echo "setup: apt knows no source package $probe_source: the deb-src entries give none" >&2
  exit 1
fi
if [ "${#missing[@]}" -gt 0 ]; then
  as_root apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
