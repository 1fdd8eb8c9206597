#!/usr/bin/env bash
# Screenshots of the settings page and the About page inside Wine's property
# frame, for a person to look at; the tests do not run this. The prefix's
# headless session is stopped first: Wine draws on an Xvfb display while the
# pages are shown. Do not run it while tests run in the same build directory.
# Usage: scripts/page-screenshots.sh [BUILD_DIR] [OUTPUT_DIR]
#   writes OUTPUT_DIR/settings.png and OUTPUT_DIR/about.png
#   (default OUTPUT_DIR: BUILD_DIR/page-screenshots)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
"$root/scripts/build.sh" "$build"
build=$(cd "$build" && pwd)
out=${2:-$build/page-screenshots}
mkdir -p "$out"
out=$(cd "$out" && pwd)

# A configured prefix with the toolkit path, then no server left running.
"$root/scripts/wine-session.sh" start "$build"
"$root/scripts/wine-session.sh" stop "$build"
. "$root/scripts/wine-env.sh" "$build"

display=:$((90 + RANDOM % 400))
Xvfb "$display" -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
export DISPLAY=$display
sleep 1

preview="Z:${build//\//\\}\\tests\\pages\\page-preview.exe"
for page in settings about; do
  (cd / && wine "$preview" "$page" 6 </dev/null >/dev/null 2>&1) &
  shown=$!
  sleep 4
  # Debian's Pillow reads the X display itself.
  /usr/bin/python3 -c 'import sys; from PIL import ImageGrab; ImageGrab.grab(xdisplay=sys.argv[1]).save(sys.argv[2])' \
    "$display" "$out/$page.png"
  wait "$shown" || echo "page-screenshots: the preview of the $page page ended with $?" >&2
  echo "$out/$page.png"
done
