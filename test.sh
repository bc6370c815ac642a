#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless through ctest:
# the full build (logic, window, GUI tests on the offscreen platform, the
# installed program and its Debian package), then the logic library and its
# tests again under AddressSanitizer and UBSan, then the platform layer and
# the logic cross-built for Windows, their tests under Wine.
set -euo pipefail
cd "$(dirname "$0")"
source tools/setup.sh
quorvane_install_packages "${QUORVANE_PACKAGES[@]}" "${QUORVANE_TEST_PACKAGES[@]}"
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

quorvane_build default
ctest --preset default -j "$jobs"

quorvane_build sanitize
ctest --preset sanitize -j "$jobs"

quorvane_build windows-cross
ctest --preset windows-cross
