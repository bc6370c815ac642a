#!/usr/bin/env bash
# Makes the screenshots of the documentation from the real program's
# window, so that one command renews them after the window changes:
#
#   main-window.png          the main window with a folder listed
#   preview.png              the Rename Preview of a Specific Match batch
#                            ("IMG_" replaced by "Holiday "), each old name
#                            beside its new one
#   main-window-windows.png  the same folder in the Windows program's window
#                            under Wine; made only where the Windows build
#                            (build-windows/quorvane.exe) is there, and said
#                            to be skipped otherwise
#
# Usage: tools/screenshots.sh [FOLDER]   (default docs/images)
#
# The program is built first as ./run.sh builds it (preset app). Each window
# runs on a virtual X display (Xvfb) with no window manager, and is driven by
# keys through xdotool as a user would drive it; a picture is the window's
# rectangle of the display's frame buffer, taken once the display has
# stopped changing. The folder shown is made afresh in the system's
# temporary folder: photos, scans and invoices named in French, German,
# Greek, Russian, Japanese, Chinese and Arabic. The window shows it where a
# user's would be: as root, the Linux program runs in a mount namespace of
# its own where the temporary folder covers /home, so that the folder is
# /home/ana/Documents (elsewhere it keeps its temporary path); the Windows
# program finds a copy in its Wine prefix's C:\Users\ana\Documents. The
# pictures replace those in FOLDER only when every one of them was made.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
out=$(realpath -m "${1:-docs/images}")
source tools/setup.sh
quorvane_install_packages "${QUORVANE_SCREENSHOT_PACKAGES[@]}"
program=$(./run.sh --build-only)

WORK=$(mktemp -d -t quorvane-screenshots.XXXXXX)
ARTIFACTS=$WORK/pictures
# shellcheck source=tests/install/wine_window.sh
. tests/install/wine_window.sh
program_pid=""
finish() {
  if [ -n "$program_pid" ]; then
    kill "$program_pid" 2>/dev/null || true
    wait "$program_pid" 2>/dev/null || true
  fi
  stop_all
  rm -rf "$WORK"
}
trap finish EXIT

# Waits until the display has stopped changing: the same frame three times
# in a row, half a second apart. With a saved frame as argument, first until
# the display differs from it, so that a change the last key started is
# not taken for the end of one.
settle() {
  local frame=$WORK/screen/Xvfb_screen0 last=$WORK/frame.last end=$((SECONDS + limit)) same=0
  if [ -n "${1:-}" ]; then
    while cmp -s "$frame" "$1"; do
      [ "$SECONDS" -lt "$end" ] || fail "the display did not change within ${limit}s"
      sleep 0.2
    done
  fi
  cp "$frame" "$last"
  while [ "$same" -lt 2 ]; do
    [ "$SECONDS" -lt "$end" ] || fail "the display kept changing for ${limit}s"
    sleep 0.5
    if cmp -s "$frame" "$last"; then
      same=$((same + 1))
    else
      same=0
      cp "$frame" "$last"
    fi
  done
}

# Presses SCAN with the focus in the folder entry (the two controls after
# it are BROWSE and SCAN) and waits until the list is shown.
scan() {
  cp "$WORK/screen/Xvfb_screen0" "$WORK/frame.before"
  keys Tab Tab space
  settle "$WORK/frame.before"
}

step "the folder of files"
home=$WORK/home
files=$home/ana/Documents
mkdir -p "$files"
names=(
  "IMG_0412 Café de Flore.jpg" "IMG_0413 Σαντορίνη, Οία.jpg" "IMG_0414 Красная площадь.jpg"
  "IMG_0415 京都 金閣寺.jpg" "IMG_0416 القاهرة.jpg" "IMG_0417 Zürich Hauptbahnhof.jpg"
  "IMG_0418 Αθήνα, Ακρόπολη.jpg" "IMG_0419 Санкт-Петербург.jpg" "IMG_0420 北京 故宫.jpg"
  "IMG_0421 Lisboa, São Jorge.jpg" "IMG_0422 مراكش.jpg"
  "scan 2024-03-02 Überweisung.pdf" "scan 2024-03-09 Δήλωση.pdf"
  "scan 2024-03-15 Договор аренды.pdf" "scan 2024-03-21 契約書.pdf"
  "Facture 2024-017 Société Générale.pdf" "Rechnung 2024-018 Müller GmbH.pdf"
  "Τιμολόγιο 2024-019.pdf" "Счёт 2024-020.pdf" "发票 2024-021.pdf" "فاتورة 2024-022.pdf"
)
for name in "${names[@]}"; do
  echo "$name" >"$files/$name"
done

step "the Linux program's main window"
# Without the pointer, which Xvfb would draw into its frame buffer.
start_display -nocursor
# A state folder of its own: nothing left by another run of the program
# (such as an unfinished batch) changes what it shows.
shown=$files
in_namespace=()
if [ "$(id -u)" -eq 0 ] && [ -d /home ] && unshare --mount true 2>/dev/null; then
  # The bind mount exists only in the program's namespace: /home stays as
  # it is for everything else. unshare and sh exec the program, so its
  # process is the one started here.
  shown=/home/ana/Documents
  in_namespace=(unshare --mount --propagation private
    sh -c 'mount --bind "$0" /home && exec "$@"' "$home")
fi
XDG_STATE_HOME=$WORK/state QT_QPA_PLATFORM=xcb "${in_namespace[@]}" "$program" \
  >"$WORK/program.log" 2>&1 &
program_pid=$!
main=$(wait_window 'Quorvane [0-9.]+')
focus "$main"
# The focus starts in the folder entry.
paste_field "$shown"
scan
screenshot main-window "$main"

step "the preview"
# From SCAN: the mode's radio button, the match entry, the replacement
# entry; then "Include subfolders", the four spin boxes, the format entry,
# the list, SELECT ALL, SELECT NONE and PREVIEW RENAMES.
keys Tab Tab
paste_field "IMG_"
keys Tab
paste_field "Holiday "
keys Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab space
preview=$(wait_window "Rename Preview")
settle
screenshot preview "$preview"
kill "$program_pid"
wait "$program_pid" 2>/dev/null || true
program_pid=""

windows_build=$repo/build-windows
if [ -x "$windows_build/quorvane.exe" ]; then
  step "the Windows program's main window under Wine"
  quorvane_install_packages "${QUORVANE_WINDOWS_PACKAGES[@]}"
  deps=$(sed -n 's/^QUORVANE_WINDOWS_DEPS:[A-Z]*=//p' "$windows_build/CMakeCache.txt")
  [ -d "$deps/qt/bin" ] || fail "no Qt for Windows at '$deps' (build-windows/CMakeCache.txt)"
  # A prefix of the Windows build's own, kept for the next run; icu.dll in
  # its system folder as the windows-cross build makes it for the tests.
  use_prefix "$windows_build/screenshots-prefix"
  windows_home=$windows_build/screenshots-prefix/drive_c/users/ana
  rm -rf "$windows_home"
  mkdir -p "$windows_home"
  cp -a "$files" "$windows_home/"
  QUORVANE_WINE_DISPLAY=1 QUORVANE_WINE_DLL_PATH=$deps/qt/bin \
    QUORVANE_WINE_SYSTEM_DLLS=$windows_build/windows-icu/system32 \
    tools/wine_run.sh "$windows_build/quorvane.exe" >"$WORK/program.log" 2>&1 &
  main=$(wait_window 'Quorvane [0-9.]+')
  focus "$main"
  paste_field 'C:\Users\ana\Documents'
  scan
  screenshot main-window-windows "$main"
  keys alt+F4
  wait_window_gone 'Quorvane [0-9.]+'
  rm -rf "$windows_home"
else
  echo "skipped main-window-windows.png: no $windows_build/quorvane.exe" \
    "(build the windows-cross preset first)"
fi

mkdir -p "$out"
for picture in "$ARTIFACTS"/*.png; do
  cp "$picture" "$out/"
  echo "$out/$(basename "$picture"): $(stat -c %s "$picture") bytes"
done
