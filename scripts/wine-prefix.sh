#!/usr/bin/env bash
# Makes the private 32-bit Wine prefix once: null graphics driver, no crash
# dialog, no sound, no desktop integration. Does nothing when it exists.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine-env.sh" "${1:?build directory}"

stamp="$WINEPREFIX/.kv-configured"
[ -f "$stamp" ] && exit 0

mkdir -p "$WINEPREFIX"
# A non-persistent server for the set-up; wait for it before anything else
# starts one, or settings written while wineboot runs can be lost.
wineserver -k >/dev/null 2>&1 || true
wine wineboot -i </dev/null >/dev/null 2>&1
reg='C:\windows\system32\reg.exe'
set_value() { (cd / && wine "$reg" add "$1" /v "$2" /t "$3" /d "$4" /f) </dev/null >/dev/null 2>&1; }
set_value 'HKCU\Software\Wine\WineDbg' ShowCrashDialog REG_DWORD 0
set_value 'HKCU\Software\Wine\Drivers' Graphics REG_SZ 'x11,null'
set_value 'HKCU\Software\Wine\Drivers' Audio REG_SZ ''
set_value 'HKCU\Software\Wine\X11 Driver' Managed REG_SZ N
wineserver -w
touch "$stamp"
