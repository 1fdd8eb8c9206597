#!/usr/bin/env bash
# The main job: builds the module and the stand-in toolkit, registers the
# filter in the build tree's private Wine prefix, and saves the frames of a
# video as image files: by default a sample video (an uncompressed RGB AVI
# made by ffmpeg, streamed by Wine's File Source and AVI Splitter), with
# --input PATH any video file that Wine's decoders read.
# Usage: scripts/main-job.sh [BUILD_DIR] [--input PATH] [framekeep-run options...]
#   e.g. scripts/main-job.sh build --type "PNG 24-bit"
#        scripts/main-job.sh --input ~/clip.mp4 --type "JPEG 24-bit"
set -euo pipefail
. "$(dirname "$0")/job.sh"
kv_parse_args "$@"
# --input is the job's own option; the others go to framekeep-run.
input=
run_options=()
set -- "${kv_args[@]}"
while [ $# -gt 0 ]; do
  if [ "$1" = --input ]; then
    [ $# -ge 2 ] || { echo "main-job: --input needs a path" >&2; exit 2; }
    input=$(realpath -- "$2")
    [ -f "$input" ] || { echo "main-job: no file $2" >&2; exit 2; }
    shift 2
  else
    run_options+=("$1")
    shift
  fi
done
kv_start_job "$kv_build_arg"
build=$kv_build

job="$build/main-job"
rm -rf "$job/frames"
mkdir -p "$job/frames"
if [ -z "$input" ]; then
  "$kv_root/scripts/make-test-media.sh" "$job"
  input="$job/rgb24-320x240.avi"
fi

(cd / && wine 'C:\windows\system32\regsvr32.exe' /s "$(winpath "$kv_module")")
echo "registered $(winpath "$kv_module")"

(cd / && wine "$(winpath "$build/samples/framekeep-run/framekeep-run.exe")" \
  --input "$(winpath "$input")" --output "$(winpath "$job/frames/frame.bmp")" "${run_options[@]}")
echo "frames are in $job/frames"
