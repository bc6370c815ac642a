#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless through ctest.
#
#   ./test.sh          that the sources are formatted (tools/format.sh), the
#                      full build for Linux (logic, window, GUI tests on
#                      the offscreen platform, the installed program and its
#                      Debian package), then the logic library and its tests
#                      again under AddressSanitizer and UBSan.
#   ./test.sh windows  the program for Windows: Qt and ICU for Windows from
#                      Debian's sources (built once into a cache by
#                      tools/windows-deps.sh; docs/timings.md says how long),
#                      quorvane.exe and every test program cross-built with
#                      MinGW-w64, the tests run under Wine.
#
# Builds and test runs take one job for each processor of the machine, or
# QUORVANE_JOBS.
set -euo pipefail
cd "$(dirname "$0")"
source tools/setup.sh
jobs=$(quorvane_jobs)

case "${1:-}" in
  "")
    quorvane_install_packages "${QUORVANE_PACKAGES[@]}" "${QUORVANE_TEST_PACKAGES[@]}"
    export QT_QPA_PLATFORM=offscreen
    tools/format.sh --check
    quorvane_build default
    ctest --preset default -j "$jobs"

    quorvane_build sanitize
    ctest --preset sanitize -j "$jobs"
    ;;
  windows)
    quorvane_install_packages "${QUORVANE_WINDOWS_PACKAGES[@]}"
    QUORVANE_WINDOWS_DEPS=$(tools/windows-deps.sh | tail -1)
    export QUORVANE_WINDOWS_DEPS
    quorvane_build windows-cross
    ctest --preset windows-cross
    ;;
  *)
    echo "usage: $0 [windows]" >&2
    exit 2
    ;;
esac
