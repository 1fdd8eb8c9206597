#!/usr/bin/env bash
# Builds everything and runs the test suite under Wine in the build tree's
# private prefix. Usage: scripts/test.sh [BUILD_DIR] [ctest arguments...]
#   e.g. scripts/test.sh -R Policy      (the matching cases, in build/)
set -euo pipefail
. "$(dirname "$0")/job.sh"
kv_parse_args "$@"
kv_start_job "$kv_build_arg"
ctest --test-dir "$kv_build" -j"$(nproc)" --output-on-failure "${kv_args[@]}"
