#!/usr/bin/env bash
# The Windows program's real window under Wine, on a virtual X display with
# Qt's windows platform plugin, driven from outside by keys as a user would:
# it scans a folder tree whose names mix scripts (accents, Greek with a
# final sigma, CJK, emoji), previews, applies a Specific Match batch that
# changes letter case only, undoes it, has a batch refused whose two new
# names differ only in letter case, renames through the folder forms Wine
# serves, and has a batch cut short by the end of the desktop session,
# which the next start takes back. The files on disk, the titles of the
# windows and the text of the message boxes (copied with Ctrl+C, read from
# the X clipboard) tell the outcome. A screenshot of each stage is kept in
# BUILD/artifacts/.
# Usage: windows_window.sh BUILD (the windows-cross build folder)
set -euo pipefail
build=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
WORK=$build/windows-window
ARTIFACTS=$build/artifacts
# shellcheck source=tests/install/wine_window.sh
. "$here/wine_window.sh"
trap stop_all EXIT

program=$build/quorvane.exe
[ -x "$program" ] || { echo "No $program: build the quorvane target first" >&2; exit 1; }
: "${QUORVANE_WINE_DLL_PATH:?QUORVANE_WINE_DLL_PATH must name the bin folder of Qt}"
: "${QUORVANE_WINE_SYSTEM_DLLS:?QUORVANE_WINE_SYSTEM_DLLS must name the folder of icu.dll}"
: "${QUORVANE_VERSION:?QUORVANE_VERSION must be the version of the build}"
title="Quorvane $QUORVANE_VERSION"

step "the folder of files"
files=$WORK/files
rm -rf "$files"
mkdir -p "$files/sub"
names=("été 東京 🌸.txt" "Σοφός-copy.txt" "σοφός-Copy-copy.txt" "日本語.md"
  "sub/Été σοφός.md" "sub/ÉTÉ 🙂.txt")
for name in "${names[@]}"; do
  echo "$name" >"$files/$name"
done
folder_text="Z:${files//\//\\}"

# Every name under the folder, one a line, sorted: the state on disk.
on_disk() {
  (cd "$files" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
}
expect_on_disk() {
  local expected
  expected=$(printf '%s\n' "$@" | LC_ALL=C sort)
  local end=$((SECONDS + limit))
  until [ "$(on_disk)" = "$expected" ]; do
    [ "$SECONDS" -lt "$end" ] || {
      echo "expected on disk:" >&2
      echo "$expected" >&2
      echo "found:" >&2
      on_disk >&2
      fail "the files on disk are not as expected"
    }
    sleep 0.5
  done
}

# The newest visible window titled Quorvane: a message box. A progress
# dialog bears the title too, and as it closes under a box, Wine may give
# the box a window of its own anew.
newest_box() {
  xdotool search --onlyvisible --name '^Quorvane$' 2>/dev/null | sort -n | tail -1
}

# Gives the message box in front the focus, finding it anew while Wine
# replaces its window, and prints its id.
focus_box() {
  local box end=$((SECONDS + limit))
  until box=$(newest_box) && [ -n "$box" ] && xdotool windowfocus "$box" 2>/dev/null &&
    sleep 0.3 && [ "$(xdotool getwindowfocus 2>/dev/null)" = "$box" ]; do
    [ "$SECONDS" -lt "$end" ] || fail "the message box did not take the focus"
    sleep 0.3
  done
  echo "$box"
}

# The text of the message box in front, which Qt copies to the clipboard
# on Ctrl+C.
message_text() {
  local text="" end=$((SECONDS + limit))
  echo -n | xclip -selection clipboard -i
  while [ -z "$text" ]; do
    [ "$SECONDS" -lt "$end" ] || fail "no text copied from the message box"
    focus_box >/dev/null
    keys ctrl+c
    text=$(timeout 5 xclip -selection clipboard -o 2>/dev/null || true)
  done
  echo "$text"
}

# Waits for the message box, checks that its text holds EXPECTED, and
# answers with KEY.
answer_message() {
  local expected=$1 key=$2 box text
  wait_window Quorvane >/dev/null
  text=$(message_text)
  echo "message: ${text//$'\n'/ | }"
  case "$text" in
  *"$expected"*) ;;
  *) fail "the message box says '$text', expected '$expected'" ;;
  esac
  screenshot "$step_shot"
  box=$(focus_box)
  keys "$key"
  wait_window_gone Quorvane "$box"
}

step "the prefix"
mkdir -p "$WORK"
use_prefix "$WORK/prefix"
start_display

step "starting the program"
# The program as shipped, no platform or font engine forced: it picks Qt's
# FreeType engine itself when it finds Wine, whose DirectWrite engine draws
# no text in entries and spin boxes.
unset WINEQT_QPA_PLATFORM
QUORVANE_WINE_DISPLAY=1 "$build/../tools/wine_run.sh" "$program" >"$WORK/program.log" 2>&1 &
main=$(wait_window "$title")
focus "$main"
screenshot window-start

step "the window's icon"
# Wine hands the window's icon (Qt gives it the program's IDI_ICON1) to the
# window system as _NET_WM_ICON: width, height and ARGB pixels of each
# size. In one of 32 pixels or more, the middle of the rename arrow is the
# accent colour and the corner behind the sheets the background, as the
# SVG draws them; Wine's default icon has neither.
xprop -id "$main" -notype 32c _NET_WM_ICON >"$WORK/icon.txt" || fail "no _NET_WM_ICON"
python3 - "$WORK/icon.txt" <<'EOF_ICON' || fail "the window does not show the program's icon"
import sys
text = open(sys.argv[1]).read()
values = [int(v) for v in text.split("=", 1)[1].replace(",", " ").split()]
def near(argb, rgb):
    return all(abs(((argb >> s) & 0xFF) - c) <= 12 for s, c in zip((16, 8, 0), rgb))
found = []
while len(values) >= 2:
    width, height = values[0], values[1]
    pixels, values = values[2:2 + width * height], values[2 + width * height:]
    found.append(f"{width}x{height}")
    if width < 32:
        continue
    at = lambda x, y: pixels[int(y * height) * width + int(x * width)]
    # The arrow's shaft around (75, 88) and the background around (114, 18)
    # of the SVG's 128 by 128.
    if near(at(75 / 128, 88 / 128), (0x4F, 0x9D, 0xFF)) and near(at(114 / 128, 18 / 128), (0x19, 0x1C, 0x22)):
        print("the window's icon:", ", ".join(found))
        sys.exit(0)
print("icons of the window:", ", ".join(found) or "none", file=sys.stderr)
sys.exit(1)
EOF_ICON

# The focus starts in the folder entry; the tab order follows the window's
# rows: folder entry, BROWSE, SCAN, the mode's radio button, the match
# entry, the replacement entry, "Include subfolders", ...
step "scanning the folder with its subfolders"
paste_field "$folder_text"
keys Tab Tab Tab Tab
paste_field "été"
keys Tab
paste_field "ÉTÉ"
keys Tab space
# The check box scans at once; under Specific Match the list holds the
# three files whose stem contains the match text.
sleep 1

step "preview"
# From the check box: four spin boxes, the format entry, the list, SELECT
# ALL, SELECT NONE, PREVIEW RENAMES.
keys Tab Tab Tab Tab Tab Tab Tab Tab Tab space
preview=$(wait_window "Rename Preview")
screenshot preview
focus "$preview"
keys alt+F4
wait_window_gone "Rename Preview"

step "applying the change of case"
# The focus is back on PREVIEW RENAMES; APPLY RENAMES is next.
focus "$main"
keys Tab space
step_shot=confirm-case
answer_message "Rename 2 file(s)?" y
step_shot=renamed-case
answer_message "Renamed 2 file(s)." Return
expect_on_disk "ÉTÉ 東京 🌸.txt" "Σοφός-copy.txt" "σοφός-Copy-copy.txt" "日本語.md" \
  "sub/ÉTÉ σοφός.md" "sub/ÉTÉ 🙂.txt"
screenshot window-after-case

step "undoing the change of case"
# Ctrl+Z works anywhere in the window but in an entry.
focus "$main"
keys ctrl+z
step_shot=confirm-undo
answer_message "rename 2 file(s) back?" y
step_shot=restored
answer_message "Restored 2 file(s)." Return
expect_on_disk "${names[@]}"

step "two new names that differ only in case"
# From APPLY RENAMES back to the match entry; "-copy" removed makes the new
# names σοφός.txt and Σοφός.txt, one name on Windows. A refresh only
# narrows the list, so the check box is clicked off and on again, each
# click a scan.
keys shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab \
  shift+Tab shift+Tab shift+Tab shift+Tab
paste_field "-copy"
keys Tab
paste_field ""
keys Tab space
sleep 1
keys space
sleep 1
screenshot window-conflict
keys Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab space
step_shot=conflict
answer_message "Rename cancelled: destination name conflict detected.

$folder_text\Σοφός.txt" Return
expect_on_disk "${names[@]}"

step "renaming through every folder form Wine serves"
# One folder reached as a share, \\nas\photos (Wine serves it from
# dosdevices/unc/nas/photos), as the root of drive Q:, and below drive R:,
# each a link to a folder of this machine. Each form renames x-….txt to a
# name with one more "-": match "x", replacement "x-".
forms_files=$WORK/forms
rm -rf "$forms_files"
mkdir -p "$forms_files"
: >"$forms_files/x.txt"
mkdir -p "$WINEPREFIX/dosdevices/unc/nas"
ln -sfn "$forms_files" "$WINEPREFIX/dosdevices/unc/nas/photos"
ln -sfn "$forms_files" "$WINEPREFIX/dosdevices/q:"
ln -sfn "$WORK" "$WINEPREFIX/dosdevices/r:"
# From APPLY RENAMES back to the match entry, then to the folder entry.
focus "$main"
keys shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab \
  shift+Tab shift+Tab shift+Tab shift+Tab
paste_field "x"
keys Tab
paste_field "x-"
keys shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab
name=x
for form in '\\nas\photos' '//nas/photos' '\\nas\photos\' '\\NAS\Photos' '\\?\UNC\nas\photos' \
  'Q:' 'q:/' 'Q:\' '\\?\Q:\' 'R:forms' 'r:\forms\' 'R:/FORMS' 'R:\work\..\forms'; do
  step "renaming in $form"
  paste_field "$form"
  # SCAN, then from SCAN to APPLY RENAMES.
  keys Tab Tab space
  sleep 1
  keys Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab space
  step_shot="form-$((${#name}))"
  answer_message "Rename 1 file(s)?" y
  answer_message "Renamed 1 file(s)." Return
  wait_path "$forms_files/$name-.txt"
  name=$name-
  # From APPLY RENAMES back to the folder entry.
  focus "$main"
  keys shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab \
    shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab
done
[ "$(ls "$forms_files")" = "$name.txt" ] || fail "the forms folder holds $(ls "$forms_files")"

step "the desktop session ending during a batch"
# A batch of 3,000 renames, cut short by the end of the session as Windows
# ends it: WM_QUERYENDSESSION and WM_ENDSESSION to each window (wineboot
# --end-session), then the process terminated if it is still there. The
# batch's record stays; the next start asks about it and takes it back.
session_files=$WORK/session
rm -rf "$session_files"
mkdir -p "$session_files"
(cd "$session_files" && for i in $(seq -w 1 3000); do : >"e-$i.txt"; done)
focus "$main"
# From the folder entry to the match entry and the replacement entry, and
# back to the folder entry.
keys Tab Tab Tab Tab
paste_field "e-"
keys Tab
paste_field "f-"
keys shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab
paste_field "Z:${session_files//\//\\}"
keys Tab Tab space
sleep 2
keys Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab space
step_shot=confirm-session
answer_message "Rename 3000 file(s)?" y
renamed_in_session() { find "$session_files" -name 'f-*' | wc -l; }
end=$((SECONDS + limit))
until [ "$(renamed_in_session)" -gt 0 ]; do
  [ "$SECONDS" -lt "$end" ] || fail "the batch renamed nothing"
  sleep 0.1
done
timeout "$limit" "$wine" wineboot --end-session || fail "wineboot --end-session failed"
wait_window_gone "$title"
renamed=$(renamed_in_session)
echo "renamed when the session ended: $renamed of 3000"
[ "$renamed" -lt 3000 ] || fail "the batch ended before the session did"
records=$(find "$WINEPREFIX/drive_c/users" -path '*/AppData/Local/Quorvane/*.journal' | wc -l)
[ "$records" -eq 1 ] || fail "$records batch records after the session ended, expected 1"
QUORVANE_WINE_DISPLAY=1 "$build/../tools/wine_run.sh" "$program" >"$WORK/program-again.log" 2>&1 &
step_shot=session-question
answer_message "A batch of 3000 renames in Z:${session_files//\//\\} did not finish: $renamed file(s) have their new name." y
step_shot=session-restored
answer_message "Restored $renamed file(s)." Return
main=$(wait_window "$title")
[ "$(renamed_in_session)" -eq 0 ] || fail "files kept their new names after Yes"
[ "$(find "$session_files" -name 'e-*' | wc -l)" -eq 3000 ] || fail "files are missing"

step "closing the window"
focus "$main"
keys alt+F4
wait_window_gone "$title"
echo "The window scanned, previewed, renamed, undid, refused and recovered as expected"
