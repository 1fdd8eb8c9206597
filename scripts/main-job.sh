#!/usr/bin/env bash
# The main job: builds the module, registers it in the build tree's private
# Wine prefix, and streams a sample video (an uncompressed RGB AVI made by
# ffmpeg) through Wine's File Source and AVI Splitter into the filter.
# Usage: scripts/main-job.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
"$root/scripts/build.sh" "$build"
build=$(cd "$build" && pwd)

"$root/scripts/wine-session.sh" start "$build"
trap '"$root/scripts/wine-session.sh" stop "$build"' EXIT
. "$root/scripts/wine-env.sh" "$build"

job="$build/main-job"
mkdir -p "$job/frames"
"$root/scripts/make-test-media.sh" "$job"
winpath() { printf 'Z:%s' "${1//\//\\}"; }

module="$build/src/multimedia/dshowflt/KVFrmKeep2.ax"
(cd / && wine 'C:\windows\system32\regsvr32.exe' /s "$(winpath "$module")")
echo "registered $(winpath "$module")"

(cd / && wine "$(winpath "$build/samples/framekeep-run/framekeep-run.exe")" \
  --input "$(winpath "$job/rgb24-320x240.avi")" --output "$(winpath "$job/frames/frame.bmp")")
