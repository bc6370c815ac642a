#!/usr/bin/env bash
# The resources of the built quorvane.exe, read back from the file as
# Explorer and the system read them: the icon drawn from the project's SVG
# (group IDI_ICON1, which Qt gives the window, with its sizes), the version
# information (product, version, description, copyright) and the
# application manifest (per-monitor DPI awareness v2, long paths, the
# supported Windows versions). wrestool comes from icoutils, the decompiled
# version block from MinGW-w64's windres.
# Usage: windows_resources.sh BUILD (the windows-cross build folder)
set -euo pipefail
build=$(realpath "$1")
program=$build/quorvane.exe
work=$build/windows-resources
windres=${QUORVANE_WINDRES:-x86_64-w64-mingw32-windres}
: "${QUORVANE_VERSION:?QUORVANE_VERSION must be the version of the build}"
version=$QUORVANE_VERSION
# The four numbers of the binary version fields: the version's three and 0.
IFS=. read -r major minor patch <<<"$version"

fail() {
  echo "FAILED: $*" >&2
  exit 1
}
# Whether TEXT holds the line or text NEEDLE, said by WHAT.
expect_in() {
  local what=$1 needle=$2 text=$3
  grep -qF -- "$needle" <<<"$text" || fail "$what does not hold: $needle"
}

[ -f "$program" ] || fail "no $program: build the quorvane target first"
rm -rf "$work"
mkdir -p "$work"

listing=$(wrestool -l "$program")
echo "$listing"
expect_in "the resource list" "--type=14 --name='IDI_ICON1'" "$listing"
expect_in "the resource list" "--type=16 --name=1 " "$listing"
expect_in "the resource list" "--type=24 --name=1 " "$listing"
[ "$(grep -c -- '--type=24 ' <<<"$listing")" -eq 1 ] || fail "more than one manifest"

# The icon: every size that Windows shows, each image the one drawn from the
# SVG at build time (both read through icotool, so that the comparison
# does not depend on how the .ico stores them).
wrestool -x --type=14 --name=IDI_ICON1 --output="$work/program.ico" "$program"
sizes=$(icotool --list "$work/program.ico")
echo "$sizes"
count=$(wc -l <<<"$sizes")
for size in 16 24 32 48 256; do
  expect_in "the program's icon" "--width=$size --height=$size --bit-depth=32" "$sizes"
done
[ "$count" -eq "$(icotool --list "$build/quorvane.ico" | wc -l)" ] ||
  fail "the program's icon has $count images, the one made from the SVG another number"
for index in $(seq 1 "$count"); do
  cmp -s <(icotool --extract --index="$index" --output=- "$work/program.ico") \
    <(icotool --extract --index="$index" --output=- "$build/quorvane.ico") ||
    fail "image $index of the program's icon is not the one made from the SVG"
done

# The version information as a resource script.
info=$("$windres" --input-format=coff --output-format=rc --input="$program" |
  sed -n '/VERSIONINFO/,/^END/p')
echo "$info"
expect_in "the version resource" "FILEVERSION $major, $minor, $patch, 0" "$info"
expect_in "the version resource" "PRODUCTVERSION $major, $minor, $patch, 0" "$info"
expect_in "the version resource" 'VALUE "ProductName", "Quorvane"' "$info"
expect_in "the version resource" "VALUE \"ProductVersion\", \"$version\"" "$info"
expect_in "the version resource" "VALUE \"FileVersion\", \"$version\"" "$info"
expect_in "the version resource" \
  'VALUE "FileDescription", "Quorvane: rename many files of one folder at once"' "$info"
# © is written as its code point in octal.
expect_in "the version resource" \
  'VALUE "LegalCopyright", L"Copyright \251 2026 The Quorvane developers"' "$info"
expect_in "the version resource" 'VALUE "OriginalFilename", "quorvane.exe"' "$info"
expect_in "the version resource" 'VALUE "Translation", 0x409, 1200' "$info"

# The manifest, as the loader reads it.
manifest=$(wrestool -x --raw --type=24 --name=1 "$program")
expect_in "the manifest" '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>' "$manifest"
expect_in "the manifest" \
  '<dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">PerMonitorV2</dpiAwareness>' \
  "$manifest"
expect_in "the manifest" \
  '<dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true/pm</dpiAware>' \
  "$manifest"
expect_in "the manifest" \
  '<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true</longPathAware>' \
  "$manifest"
# Windows 10 and 11.
expect_in "the manifest" '<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>' "$manifest"
expect_in "the manifest" "version=\"$version.0\"" "$manifest"
expect_in "the manifest" '<requestedExecutionLevel level="asInvoker" uiAccess="false"/>' "$manifest"
echo "quorvane.exe carries its icon, version information and manifest"
