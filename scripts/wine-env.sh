# Sourced by the Wine scripts: the private 32-bit prefix under the build tree.
# Usage: . wine-env.sh BUILD_DIR
kv_build_dir=$(cd "${1:?build directory}" && pwd)
export WINEPREFIX="$kv_build_dir/wine-prefix"
export WINEARCH=win32
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winepulse.drv,winealsa.drv=d"
export GST_REGISTRY_1_0="$WINEPREFIX/gstreamer-registry.bin"
# Windows and message boxes must exist without a display.
unset DISPLAY WAYLAND_DISPLAY
