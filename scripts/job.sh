# Sourced by the scripts that run programs of the build tree in its private
# Wine prefix.
kv_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# The command line of a job: an optional build directory first (any first
# argument that is not an option), then what the job passes on. Sets
# $kv_build_arg (default: build/ in the checkout) and the array kv_args.
kv_parse_args() {
  kv_build_arg=$kv_root/build
  kv_args=("$@")
  if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then
    kv_build_arg=$1
    kv_args=("${@:2}")
  fi
}

# Builds in BUILD_DIR, starts the prefix's session (stopped when the script
# exits) and sets the Wine environment; $kv_build is the absolute build dir
# and $kv_module the filter module built there.
kv_start_job() {
  "$kv_root/scripts/build.sh" "$1"
  kv_build=$(cd "$1" && pwd)
  kv_module="$kv_build/src/multimedia/dshowflt/KVFrmKeep2.ax"
  "$kv_root/scripts/wine-session.sh" start "$kv_build"
  trap '"$kv_root/scripts/wine-session.sh" stop "$kv_build"' EXIT
  . "$kv_root/scripts/wine-env.sh" "$kv_build"
}

# A Linux path as Windows programs under Wine see it.
winpath() { printf 'Z:%s' "${1//\//\\}"; }
