#!/usr/bin/env bash
# Installs what is missing, builds, and starts Quorvane (build/quorvane).
set -euo pipefail
cd "$(dirname "$0")"
source tools/setup.sh
quorvane_install_packages "${QUORVANE_PACKAGES[@]}"
quorvane_build default
exec ./build/quorvane "$@"
