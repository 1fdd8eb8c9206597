#!/usr/bin/env bash
# Builds, then measures frames per second and peak memory of the filter
# saving 640 x 480 RGB24 frames in several file types, beside plain WriteFile
# loops of the same bytes, in the build tree's private Wine prefix; and
# ffmpeg natively on exactly the same frames, in the same run, for the ratio.
# Usage: scripts/benchmark.sh [BUILD_DIR] [framekeep-bench options...]
#   e.g. scripts/benchmark.sh build --frames 500 --case bmp24
set -euo pipefail
. "$(dirname "$0")/job.sh"
kv_parse_args "$@"
set -- "${kv_args[@]}"
kv_start_job "$kv_build_arg"
build=$kv_build

scratch="$build/benchmark-scratch"
bench="$(winpath "$build/benchmarks/framekeep-bench/framekeep-bench.exe")"
mkdir -p "$scratch"

# ffmpeg's frames per second for one case: single-threaded, image2, the same
# frames in turn as the filter gets them; the time is ffmpeg's own from its
# first frame to its last file.
frames=200
args=("$@")
for ((i = 0; i + 1 < ${#args[@]}; ++i)); do
  if [ "${args[i]}" = --frames ]; then frames=${args[i + 1]}; fi
done
frames_file="$scratch/frames.bgr"
(cd / && wine "$bench" --write-frames "$(winpath "$frames_file")")
peers=()
peer() {  # case-id extension ffmpeg-encoder-options...
  local id=$1 extension=$2 out="$scratch/ffmpeg-$1" seconds
  shift 2
  rm -rf "$out"
  mkdir -p "$out"
  seconds=$(ffmpeg -nostdin -hide_banner -benchmark -threads 1 -f rawvideo -pix_fmt bgr24 -s 640x480 -r 30 \
    -stream_loop -1 -i "$frames_file" -frames:v "$frames" -threads 1 "$@" -f image2 "$out/%05d.$extension" 2>&1 |
    sed -n 's/.*rtime=\([0-9.]*\)s.*/\1/p')
  rm -rf "$out"
  peers+=(--peer "$id=$(awk -v n="$frames" -v s="$seconds" 'BEGIN { printf "%.1f", n / s }')")
}
peer bmp24 bmp -c:v bmp -pix_fmt bgr24
peer bmp8 bmp -c:v bmp -pix_fmt rgb8
peer png24 png -c:v png -pred mixed
peer jpeg24 jpg -c:v mjpeg -pix_fmt yuvj444p -q:v 2
peer tif24 tif -c:v tiff -compression_algo raw
peer tif24-multipage tif -c:v tiff -compression_algo raw
rm -f "$frames_file"
echo "ffmpeg $(ffmpeg -version | sed -n '1s/^ffmpeg version \([^ ]*\).*/\1/p') natively: ${peers[*]}"

(cd / && wine "$bench" --module "$(winpath "$kv_module")" --scratch "$(winpath "$scratch/cases")" "${peers[@]}" "$@")
# What the trace facility costs, with tracing off and on.
echo
(cd / && wine "$(winpath "$build/benchmarks/trace-bench/trace-bench.exe")" --scratch "$(winpath "$scratch/trace")")
