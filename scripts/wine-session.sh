#!/usr/bin/env bash
# Starts or stops the prefix's persistent wineserver, with Wine's services
# and one idle desktop client, outside any test: every Wine process started
# later costs a few hundredths of a second instead of seconds.
# Usage: wine-session.sh start|stop BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
action=${1:?start or stop}
. "$here/wine-env.sh" "${2:?build directory}"

keeper_pid="$WINEPREFIX/.kv-keeper.pid"
keeper_exe="$kv_build_dir/tests/support/desktop-keeper.exe"

running() {
  [ -f "$keeper_pid" ] && kill -0 "$(cat "$keeper_pid")" 2>/dev/null
}

case "$action" in
  start)
    "$here/wine-prefix.sh" "$kv_build_dir"
    running && exit 0
    # Detached, with every descriptor on /dev/null, so that no test ever
    # waits for the server's or the services' end of its pipes.
    setsid wineserver -p </dev/null >/dev/null 2>&1 &
    (cd / && setsid wine wineboot </dev/null >/dev/null 2>&1) || true
    # The stand-in toolkit that the build made is the prefix's toolkit.
    kit="$kv_build_dir/toolkits/v22"
    if [ -d "$kit" ]; then
      (cd / && wine 'C:\windows\system32\reg.exe' add 'HKLM\SOFTWARE\KOVA\KOVAKITPath' /ve /t REG_SZ \
        /d "Z:${kit//\//\\}" /f) </dev/null >/dev/null 2>&1
    fi
    if [ -f "$keeper_exe" ]; then
      (cd / && setsid wine "$keeper_exe" </dev/null >/dev/null 2>&1 & echo $! >"$keeper_pid")
    else
      (setsid sleep infinity </dev/null >/dev/null 2>&1 & echo $! >"$keeper_pid")
    fi
    ;;
  stop)
    if [ -f "$keeper_pid" ]; then
      kill "$(cat "$keeper_pid")" 2>/dev/null || true
      rm -f "$keeper_pid"
    fi
    wineserver -k >/dev/null 2>&1 || true
    ;;
  *)
    echo "usage: $0 start|stop BUILD_DIR" >&2
    exit 2
    ;;
esac
