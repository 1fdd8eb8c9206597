#!/usr/bin/env bash
# Builds everything and runs the test suite under Wine in the build tree's
# private prefix. Usage: scripts/test.sh [BUILD_DIR] [ctest arguments...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
shift || true
"$root/scripts/build.sh" "$build"
"$root/scripts/wine-session.sh" start "$build"
trap '"$root/scripts/wine-session.sh" stop "$build"' EXIT
ctest --test-dir "$build" -j"$(nproc)" --output-on-failure "$@"
