#!/usr/bin/env bash
# Starts a program on a virtual X display of its own and waits, up to a
# bounded time, until its main window ("Quorvane <version>") is mapped and
# visible; then checks the program is still running and ends it.
# Usage: window_appears.sh PROGRAM
set -euo pipefail
program=$1
limit=${QUORVANE_WINDOW_TIMEOUT:-60}

work=$(mktemp -d)
xvfb_pid=""
program_pid=""
stop() {
  if [ -n "$1" ]; then
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
  fi
}
cleanup() {
  stop "$program_pid"
  stop "$xvfb_pid"
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number once it accepts clients.
mkfifo "$work/display"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x800x24 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
if ! read -r -t "$limit" display <"$work/display"; then
  echo "Xvfb did not start within ${limit}s" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$display"

QT_QPA_PLATFORM=xcb "$program" >"$work/program.log" 2>&1 &
program_pid=$!

if ! window=$(timeout "$limit" xdotool search --sync --onlyvisible --name '^Quorvane [0-9.]+$'); then
  echo "No Quorvane window appeared within ${limit}s" >&2
  cat "$work/program.log" >&2
  exit 1
fi
if ! kill -0 "$program_pid" 2>/dev/null; then
  echo "The program ended after showing its window" >&2
  cat "$work/program.log" >&2
  exit 1
fi
echo "Window shown: $(xdotool getwindowname "$window")"
