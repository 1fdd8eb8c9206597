#!/usr/bin/env bash
# Makes the sample videos that tests and the main job stream: uncompressed
# RGB AVIs, written by ffmpeg. Does nothing for files that exist.
set -euo pipefail
out=${1:?output directory}
mkdir -p "$out"

make_avi() {  # name size frames pixel-format
  local file="$out/$1"
  [ -s "$file" ] && return 0
  ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc=size=$2:rate=10" -frames:v "$3" \
    -c:v rawvideo -pix_fmt "$4" "$file.part.avi"
  mv "$file.part.avi" "$file"
}

make_avi rgb24-320x240.avi 320x240 10 bgr24
make_avi rgb24-33x16.avi 33x16 3 bgr24
make_avi rgb32-64x48.avi 64x48 3 bgra
make_avi yuy2-64x48.avi 64x48 3 yuyv422
