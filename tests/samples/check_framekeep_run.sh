#!/usr/bin/env bash
# The sample host against the user's real settings key: a run sets every
# setting it relies on, so the settings that an earlier run left in the key
# never change a later run, and after each run the key holds the 16 values
# that run used, read back with Wine's own reg.exe.
# Usage: check_framekeep_run.sh BUILD_DIR MODULE HOST VIDEO SCRATCH
set -euo pipefail
build=$1 module=$2 host=$3 video=$4 scratch=$5
here=$(cd "$(dirname "$0")/../../scripts" && pwd)
. "$here/wine-env.sh" "$build"
[ -f "$WINEPREFIX/.kv-keeper.pid" ] || "$here/wine-session.sh" start "$build"

winpath() { printf 'Z:%s' "${1//\//\\}"; }
key='HKCU\SOFTWARE\KOVA\DShow\Filters\KVFrmKeep2'
# System programs by their full path, run from / (a program of the current
# directory would be found first).
system() { (cd / && wine "C:\\windows\\system32\\$1" "${@:2}") </dev/null; }
fail() { echo "check_framekeep_run: $*" >&2; exit 1; }

# One value of the key as reg.exe prints it: "name    REG_SZ    text".
stored() {
  system reg.exe query "$key" /v "$1" 2>/dev/null | tr -d '\r' |
    sed -n "s/^ *$1 \{1,\}REG_SZ \{0,4\}//p"
}
expect_value() {
  local found
  found=$(stored "$1")
  [ "$found" = "$2" ] || fail "$1 is \"$found\", expected \"$2\""
}
# The catalogue row of a type name as the host lists it: its index.
row_of() {
  printf '%s\n' "$types" |
    awk -v name="$1" '{ i = $1; $1 = ""; sub(/^ +/, ""); if (index($0, name " ") == 1) print i }' | head -n 1
}
run_host() { (cd / && wine "$(winpath "$host")" --input "$(winpath "$video")" "$@") </dev/null >/dev/null; }

rm -rf "$scratch"
mkdir -p "$scratch/first" "$scratch/second"
trap 'system reg.exe delete "$key" /f >/dev/null 2>&1 || true; system regsvr32.exe /s /u "$(winpath "$module")" || true' EXIT
system reg.exe delete "$key" /f >/dev/null 2>&1 || true
system regsvr32.exe /s "$(winpath "$module")"

types=$( (cd / && wine "$(winpath "$host")" --list-types) </dev/null | tr -d '\r')
jpeg=$(row_of "JPEG 24-bit")
bmp8=$(row_of "Win BMP 8-bit")
[ -n "$jpeg" ] && [ -n "$bmp8" ] || fail "the toolkit offers no JPEG 24-bit or Win BMP 8-bit"

# A first run with options of its own.
run_host --output "$(winpath "$scratch/first/shot.bmp")" --type "JPEG 24-bit" --quality 40 --digits 3 \
  --existing overwrite --subtype 1
expect_value _kv_ser_ver_ 1
expect_value FileTypeFormat 10
expect_value FileTypeIndex "$jpeg"
expect_value FileSubTypeIndex 1
expect_value SavedBPP 24
expect_value EnableMultiPageFile 0
expect_value QFactor 40
expect_value NumberingDigits 3
expect_value HandleExistingFile 1
expect_value PromptToOverWrite 0
expect_value UseTempFileName 1
expect_value EnableMessageBoxes 0
expect_value FileName "$(winpath "$scratch/first/shot.jpg")"
expect_value EnableLoopMultiPageFile 0
# The derived flags follow the sub-type: the frames were JPEG files.
[ -f "$scratch/first/shot.jpg" ] && [ -f "$scratch/first/shot001.jpg" ] || fail "the first run wrote no JPEG files"

# A second run without options: the host's own defaults, whatever the key said.
run_host --output "$(winpath "$scratch/second/frame.bmp")"
expect_value FileTypeFormat 6
expect_value FileTypeIndex "$bmp8"
expect_value FileSubTypeIndex 0
expect_value SavedBPP 8
expect_value QFactor 2
expect_value NumberingDigits 5
expect_value HandleExistingFile 4
expect_value FileName "$(winpath "$scratch/second/frame.bmp")"
expect_value EnableLoopMultiPageFile 0
expect_value PromptToOverWrite 0
expect_value EnableMessageBoxes 0
# Sixteen values and nothing else.
count=$(system reg.exe query "$key" | tr -d '\r' | grep -c ' REG_' || true)
[ "$count" = 16 ] || fail "the key holds $count values"
names=$(cd "$scratch/second" && ls | sort | tr '\n' ' ')
[ "$names" = "frame.bmp frame00001.bmp frame00002.bmp frame00003.bmp frame00004.bmp frame00005.bmp frame00006.bmp frame00007.bmp frame00008.bmp frame00009.bmp " ] ||
  fail "the second run wrote: $names"
echo "check_framekeep_run: both runs kept to their own settings"
