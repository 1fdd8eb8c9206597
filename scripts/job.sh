# Sourced by the scripts that run programs of the build tree in its private
# Wine prefix.
kv_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Builds in BUILD_DIR, starts the prefix's session (stopped when the script
# exits) and sets the Wine environment; $kv_build is the absolute build dir.
kv_start_job() {
  "$kv_root/scripts/build.sh" "$1"
  kv_build=$(cd "$1" && pwd)
  "$kv_root/scripts/wine-session.sh" start "$kv_build"
  trap '"$kv_root/scripts/wine-session.sh" stop "$kv_build"' EXIT
  . "$kv_root/scripts/wine-env.sh" "$kv_build"
}

# A Linux path as Windows programs under Wine see it.
winpath() { printf 'Z:%s' "${1//\//\\}"; }
