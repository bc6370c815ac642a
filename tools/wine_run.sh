#!/usr/bin/env bash
# Runs a Windows program under Wine without a display: a Wine prefix of its
# own (WINEPREFIX, made on first use), no debug output, and none of the
# add-ons (Mono, Gecko) that a new prefix would offer to install.
#
# The program finds the MinGW-w64 C++ runtime DLLs, and the folders listed
# in QUORVANE_WINE_DLL_PATH (Linux paths separated by ':', such as Qt's
# bin folder), on Wine's search path. Wine passes no QT_* variable on; the
# Qt settings a test needs are given as WINEQT_* (Wine drops the prefix).
# QUORVANE_WINE_SYSTEM_DLLS names a folder whose DLLs are put in the
# prefix's system folder (C:\windows\system32) before the program starts,
# as Windows' own would be there. With QUORVANE_WINE_DISPLAY=1 the program
# keeps the X display.
set -euo pipefail
: "${WINEPREFIX:?WINEPREFIX must name the Wine prefix to use}"
export WINEPREFIX
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe="
if [ "${QUORVANE_WINE_DISPLAY:-}" != 1 ]; then
  unset DISPLAY WAYLAND_DISPLAY
fi

dll_path=()
runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")
dll_path+=("$runtime" /usr/x86_64-w64-mingw32/lib)
IFS=: read -r -a extra <<<"${QUORVANE_WINE_DLL_PATH:-}"
dll_path+=("${extra[@]}")
winepath=""
for d in "${dll_path[@]}"; do
  [ -n "$d" ] && winepath+="${winepath:+;}Z:$(realpath -m "$d")"
done
export WINEPATH="$winepath${WINEPATH:+;$WINEPATH}"

wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
if [ -n "${QUORVANE_WINE_SYSTEM_DLLS:-}" ]; then
  system32=$WINEPREFIX/drive_c/windows/system32
  if [ ! -d "$system32" ]; then
    "$wine" wineboot --init
    "$(dirname "$wine")/wineserver" -w
  fi
  cp -u "$QUORVANE_WINE_SYSTEM_DLLS"/*.dll "$system32/"
fi
exec "$wine" "$@"
