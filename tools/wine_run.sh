#!/usr/bin/env bash
# Runs a Windows program under Wine without a display: a Wine prefix of its
# own (WINEPREFIX, made on first use), no debug output, and none of the
# add-ons (Mono, Gecko) that a new prefix would offer to install.
set -euo pipefail
: "${WINEPREFIX:?WINEPREFIX must name the Wine prefix to use}"
export WINEPREFIX
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe="
unset DISPLAY WAYLAND_DISPLAY
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
exec "$wine" "$@"
