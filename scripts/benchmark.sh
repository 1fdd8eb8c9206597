#!/usr/bin/env bash
# Builds, then measures frames per second and peak memory of the filter
# saving 640 x 480 RGB24 frames in several file types, beside a plain
# WriteFile loop of the same bytes, in the build tree's private Wine prefix.
# Usage: scripts/benchmark.sh [BUILD_DIR] [framekeep-bench options...]
#   e.g. scripts/benchmark.sh build --frames 500 --case bmp24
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

scratch="$build/benchmark-scratch"
module="$build/src/multimedia/dshowflt/KVFrmKeep2.ax"
(cd / && wine "$(winpath "$build/benchmarks/framekeep-bench/framekeep-bench.exe")" \
  --module "$(winpath "$module")" --scratch "$(winpath "$scratch")" "$@")
# What the trace facility costs, with tracing off and on.
echo
(cd / && wine "$(winpath "$build/benchmarks/trace-bench/trace-bench.exe")" --scratch "$(winpath "$scratch-trace")")
