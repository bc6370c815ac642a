#!/usr/bin/env bash
# Installs what the program needs and is missing, builds the program alone
# (CMake preset "app": a release build without the tests and benchmarks,
# in build-app/) and starts it.
#
#   ./run.sh               builds and starts build-app/quorvane
#   ./run.sh --build-only  builds, prints the program's path, starts nothing;
#                          the path alone goes to stdout, what the install
#                          and the build say to stderr
#
# ./test.sh builds everything else: the tests, the benchmarks and the
# program again with warnings as errors.
set -euo pipefail
cd "$(dirname "$0")"
source tools/setup.sh
build_only=""
if [ "${1:-}" = --build-only ]; then
  build_only=1
  shift
fi
program=$PWD/build-app/quorvane
if [ -n "$build_only" ]; then
  {
    quorvane_install_packages "${QUORVANE_PACKAGES[@]}"
    quorvane_build app
  } >&2
  echo "$program"
  exit 0
fi
quorvane_install_packages "${QUORVANE_PACKAGES[@]}"
quorvane_build app
exec "$program" "$@"
