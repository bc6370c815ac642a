#!/usr/bin/env bash
# The Windows packages: cpack makes the installer and the portable ZIP in
# the build folder; the installer then installs silently into a Wine prefix
# of its own, the installed program, with only the DLLs it was installed
# with, shows its window on a virtual X display, and the uninstaller takes
# everything away again: the folder, the Start-menu entry and the uninstall
# key in the registry.
# Usage: windows_installer.sh BUILD (the windows-cross build folder)
set -euo pipefail
build=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
WORK=$build/windows-installer
ARTIFACTS=$build/artifacts
# shellcheck source=tests/install/wine_window.sh
. "$here/wine_window.sh"
trap stop_all EXIT
: "${QUORVANE_WINE_SYSTEM_DLLS:?QUORVANE_WINE_SYSTEM_DLLS must name the folder of icu.dll}"
: "${QUORVANE_VERSION:?QUORVANE_VERSION must be the version of the build}"
package=Quorvane-$QUORVANE_VERSION-win64

step "making the packages"
installer=$build/$package.exe
portable=$build/$package.zip
rm -f "$installer" "$portable"
(cd "$build" && nice cpack -G "NSIS;ZIP" >"$build/cpack.log" 2>&1) || {
  tail -20 "$build/cpack.log" >&2
  fail "cpack failed"
}
[ -f "$installer" ] && [ -f "$portable" ] || fail "cpack left no $installer or $portable"
contents=$(unzip -Z1 "$portable")
for file in bin/quorvane.exe bin/Qt6Core.dll bin/Qt6Gui.dll bin/Qt6Widgets.dll \
  bin/platforms/qwindows.dll bin/libstdc++-6.dll bin/libgcc_s_seh-1.dll bin/libwinpthread-1.dll; do
  grep -qx "$package/$file" <<<"$contents" || fail "$file is not in the ZIP"
done
if grep -qi 'icu' <<<"$contents"; then
  fail "the ZIP ships ICU, which Windows has"
fi
echo "installer: $(stat -c %s "$installer") bytes, ZIP: $(stat -c %s "$portable") bytes"
# The installer shows the program's icon, every image of it (wrestool and
# icotool from icoutils read them back).
mkdir -p "$WORK"
wrestool -x --type=14 --output="$WORK/installer.ico" "$installer"
images=$(icotool --list "$build/quorvane.ico" | wc -l)
[ "$(icotool --list "$WORK/installer.ico" | wc -l)" -eq "$images" ] ||
  fail "the installer's icon is not the program's: $(icotool --list "$WORK/installer.ico")"
for index in $(seq 1 "$images"); do
  cmp -s <(icotool --extract --index="$index" --output=- "$WORK/installer.ico") \
    <(icotool --extract --index="$index" --output=- "$build/quorvane.ico") ||
    fail "image $index of the installer's icon is not the program's"
done

step "the prefix"
rm -rf "$WORK"
mkdir -p "$WORK"
use_prefix "$WORK/prefix"
# Windows keeps icu.dll in its system folder; Wine has none.
cp "$QUORVANE_WINE_SYSTEM_DLLS"/*.dll "$WINEPREFIX/drive_c/windows/system32/"
start_display
target='C:\Quorvane'
installed=$WINEPREFIX/drive_c/Quorvane
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorvane'
start_menu_entry() {
  find "$WINEPREFIX/drive_c" -path '*Start Menu*' -name 'Quorvane.lnk' 2>/dev/null
}

step "installing silently"
timeout "$limit" "$wine" "$installer" /S "/D=$target" || fail "the installer failed or did not end"
wait_path "$installed/bin/quorvane.exe"
wait_path "$installed/bin/platforms/qwindows.dll"
[ -n "$(start_menu_entry)" ] || fail "no Start-menu entry Quorvane.lnk"
timeout "$limit" "$wine" reg query "$uninstall_key" >/dev/null 2>&1 ||
  fail "no uninstall key $uninstall_key"

step "starting the installed program"
# Nothing but the installed folder supplies Qt and the C++ runtime.
unset WINEPATH
"$wine" "$target\\bin\\quorvane.exe" >"$WORK/program.log" 2>&1 &
main=$(wait_window "Quorvane $QUORVANE_VERSION")
screenshot installed-window
focus "$main"
keys alt+F4
wait_window_gone "Quorvane $QUORVANE_VERSION"
timeout "$limit" "$wineserver" -w || fail "the program did not end"

step "uninstalling silently"
# The uninstaller copies itself to a temporary folder, starts that copy and
# returns at once: the files go afterwards.
timeout "$limit" "$wine" "$target\\Uninstall.exe" /S || fail "the uninstaller failed"
wait_path ! "$installed"
timeout "$limit" "$wineserver" -w || fail "the uninstaller did not end"
[ -z "$(start_menu_entry)" ] || fail "the Start-menu entry is still there: $(start_menu_entry)"
if timeout "$limit" "$wine" reg query "$uninstall_key" >/dev/null 2>&1; then
  fail "the uninstall key $uninstall_key is still there"
fi
echo "Installed, started and uninstalled without a trace"
