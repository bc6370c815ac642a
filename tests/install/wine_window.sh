# Helpers for the tests that drive the Windows program's real window under
# Wine on a virtual X display: the display, the Wine prefix, waits for
# windows by title, keys and pasted text through xdotool and xclip,
# screenshots and the end of every process started. Sourced by the scripts
# beside it and by tools/screenshots.sh, which set WORK (a folder of their
# own) and ARTIFACTS (where screenshots go) first.
#
# Every wait is bounded; a failed step ends the test with a message naming
# the step, after a screenshot of the screen at that moment.

limit=${QUORVANE_WINDOW_TIMEOUT:-90}
step="starting"
xvfb_pid=""
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo "$(dirname "$wine")/wineserver")

step() {
  step=$1
  echo "-- $step"
}

fail() {
  echo "FAILED at step '$step': $*" >&2
  # What the program wrote: Wine reports a crash there.
  if [ -s "$WORK/program.log" ]; then
    echo "program output:" >&2
    tail -20 "$WORK/program.log" >&2
  fi
  screenshot "failed" || true
  exit 1
}

# Ends Wine's processes in the prefix, then the display. Set as the EXIT trap.
stop_all() {
  if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
    timeout 30 "$wineserver" -k 2>/dev/null || true
    timeout 30 "$wineserver" -w 2>/dev/null || true
  fi
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
}

# Xvfb on a free display, its screen kept as an XWD file in WORK/screen, so
# that a screenshot is a copy of that file. Arguments are further options
# for Xvfb.
start_display() {
  mkdir -p "$WORK/screen"
  rm -f "$WORK/display"
  mkfifo "$WORK/display"
  Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x900x24 -fbdir "$WORK/screen" "$@" \
    3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
  xvfb_pid=$!
  local display
  if ! read -r -t "$limit" display <"$WORK/display"; then
    cat "$WORK/xvfb.log" >&2
    fail "Xvfb did not start within ${limit}s"
  fi
  export DISPLAY=":$display"
}

# Writes ARTIFACTS/NAME.png from the display's frame buffer (XWD, 24-bit
# TrueColor as Xvfb keeps it): the whole screen, or with a window id as
# second argument only that window's rectangle.
screenshot() {
  [ -n "$xvfb_pid" ] && [ -f "$WORK/screen/Xvfb_screen0" ] || return 0
  mkdir -p "$ARTIFACTS"
  local area=()
  if [ -n "${2:-}" ]; then
    local X Y WIDTH HEIGHT
    eval "$(xdotool getwindowgeometry --shell "$2")"
    area=("$X" "$Y" "$WIDTH" "$HEIGHT")
  fi
  python3 - "$WORK/screen/Xvfb_screen0" "$ARTIFACTS/$1.png" "${area[@]}" <<'EOF'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
fields = struct.unpack(">25I", data[:100])
header_size, width, height = fields[0], fields[4], fields[5]
bits_per_pixel, bytes_per_line, ncolors = fields[11], fields[12], fields[19]
byte_order = fields[7]
if bits_per_pixel != 32:
    sys.exit(f"screenshot: {bits_per_pixel} bits per pixel not handled")
pixels = data[header_size + ncolors * 12:]
left, top = 0, 0
if len(sys.argv) == 7:
    # The window's rectangle, cut to the screen.
    x, y, w, h = (int(v) for v in sys.argv[3:7])
    left, top = max(x, 0), max(y, 0)
    width, height = min(x + w, width) - left, min(y + h, height) - top
rows = bytearray()
for y in range(top, top + height):
    start = y * bytes_per_line + left * 4
    line = pixels[start: start + width * 4]
    rows.append(0)
    if byte_order == 0:  # LSBFirst: B, G, R, unused
        for x in range(0, width * 4, 4):
            rows += bytes((line[x + 2], line[x + 1], line[x]))
    else:
        for x in range(0, width * 4, 4):
            rows += bytes((line[x + 1], line[x + 2], line[x + 3]))
def chunk(kind, body):
    return (struct.pack(">I", len(body)) + kind + body
            + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
with open(sys.argv[2], "wb") as out:
    out.write(b"\x89PNG\r\n\x1a\n")
    out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
    out.write(chunk(b"IDAT", zlib.compress(bytes(rows), 6)))
    out.write(chunk(b"IEND", b""))
EOF
  echo "screenshot: $ARTIFACTS/$1.png"
}

# A Wine prefix of its own, made once: no debug output, none of the add-ons
# (Mono, Gecko) a new prefix offers, no menu entries on the build machine,
# and no program state left from an earlier run.
# The Qt variables of the caller's environment are not passed on, so the
# program takes Qt's normal windows platform plugin.
use_prefix() {
  export WINEPREFIX=$1
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe="
  unset WINEQT_QPA_PLATFORM WINEQT_QPA_FONTDIR QT_QPA_PLATFORM
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    timeout 300 "$wine" wineboot --init >"$WORK/wineboot.log" 2>&1 || {
      cat "$WORK/wineboot.log" >&2
      fail "the Wine prefix could not be made"
    }
    timeout 120 "$wineserver" -w || fail "wineboot did not finish"
  fi
  # No state of an earlier run: a batch record left by a run cut short
  # would make the program open on its start-up question.
  find "$WINEPREFIX/drive_c/users" -maxdepth 4 -type d -path '*/AppData/Local/Quorvane' \
    -exec rm -rf {} +
}

# The id of the visible window whose whole title is TITLE, within the time
# limit.
wait_window() {
  local title=$1 id
  id=$(timeout "$limit" xdotool search --sync --onlyvisible --name "^${title}\$" 2>/dev/null |
    head -1) || true
  [ -n "$id" ] || fail "no window titled '$title' within ${limit}s"
  echo "$id"
}

# Waits until no visible window has the title TITLE; with an id as second
# argument, until that one of them is gone (another may follow it).
wait_window_gone() {
  local title=$1 id=${2:-} end=$((SECONDS + limit))
  while xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | grep -qx "${id:-.*}"; do
    [ "$SECONDS" -lt "$end" ] || fail "the window '$title' stayed open for ${limit}s"
    sleep 0.5
  done
}

# Gives WINDOW the keyboard focus (no window manager runs on the display)
# and waits until it has it.
focus() {
  local window=$1 end=$((SECONDS + limit))
  until [ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ]; do
    [ "$SECONDS" -lt "$end" ] || fail "window $window did not take the focus"
    xdotool windowfocus "$window" 2>/dev/null || true
    sleep 0.3
  done
  sleep 0.3
}

keys() {
  xdotool key --delay 60 "$@"
  sleep 0.3
}

# Puts TEXT on the X clipboard and pastes it into the field with the focus,
# replacing its text: typing non-ASCII letters through xdotool depends on
# the keyboard map, pasting does not.
paste_field() {
  printf '%s' "$1" | xclip -selection clipboard -i
  keys ctrl+a
  if [ -n "$1" ]; then
    keys ctrl+v
  else
    keys BackSpace
  fi
}

# Waits until PATH exists, or, with "!" first, until it is gone.
wait_path() {
  local gone="" end=$((SECONDS + limit))
  if [ "$1" = "!" ]; then
    gone=1
    shift
  fi
  while { [ -z "$gone" ] && [ ! -e "$1" ]; } || { [ -n "$gone" ] && [ -e "$1" ]; }; do
    [ "$SECONDS" -lt "$end" ] ||
      fail "$1 $([ -n "$gone" ] && echo 'was still there' || echo 'did not appear') after ${limit}s"
    sleep 0.5
  done
}
