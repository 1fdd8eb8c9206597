#!/usr/bin/env bash
# The main job: builds the module and the stand-in toolkit, registers the
# filter in the build tree's private Wine prefix, and saves the frames of a
# sample video (an uncompressed RGB AVI made by ffmpeg, streamed by Wine's
# File Source and AVI Splitter) as image files.
# Usage: scripts/main-job.sh [BUILD_DIR] [framekeep-run options...]
#   e.g. scripts/main-job.sh build --type "PNG 24-bit"
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then
  build=$1
  shift
fi
. "$root/scripts/job.sh"
kv_start_job "$build"
build=$kv_build

job="$build/main-job"
rm -rf "$job/frames"
mkdir -p "$job/frames"
"$root/scripts/make-test-media.sh" "$job"

module="$build/src/multimedia/dshowflt/KVFrmKeep2.ax"
(cd / && wine 'C:\windows\system32\regsvr32.exe' /s "$(winpath "$module")")
echo "registered $(winpath "$module")"

(cd / && wine "$(winpath "$build/samples/framekeep-run/framekeep-run.exe")" \
  --input "$(winpath "$job/rgb24-320x240.avi")" --output "$(winpath "$job/frames/frame.bmp")" "$@")
echo "frames are in $job/frames"
