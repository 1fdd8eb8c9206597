#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12 amd64; does nothing
# when everything is already there. Run as root (or with sudo available).
set -euo pipefail

packages=(
  cmake make
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686
  mingw-w64-i686-dev mingw-w64-tools
  wine wine32:i386 libwine-dev:i386
  gstreamer1.0-plugins-base:i386 gstreamer1.0-plugins-good:i386
  googletest libz-mingw-w64-dev libstb-dev
  xvfb xauth ffmpeg libxml2-utils python3-pil
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  as_root dpkg --add-architecture i386
  need_update=1
fi
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

if dpkg-query -W -f='${Status}' wine64 2>/dev/null | grep -q 'install ok installed'; then
  echo "setup: wine64 is installed; a 32-bit prefix needs it removed" >&2
fi

export DEBIAN_FRONTEND=noninteractive
as_root apt-get update -q
as_root apt-get install -y -q --no-install-recommends "${missing[@]}"
