#!/usr/bin/env bash
# Installs the build into a new prefix and checks that everything a desktop
# needs is where it looks for it, valid, and that the installed program
# starts and shows its window.
# Usage: install_into_prefix.sh BUILD_DIR
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
id=org.quorvane.Quorvane
for file in bin/quorvane "share/applications/$id.desktop" \
            "share/icons/hicolor/scalable/apps/$id.svg" "share/metainfo/$id.metainfo.xml"; do
  [ -f "$prefix/$file" ] || { echo "Not installed: $file" >&2; exit 1; }
done
desktop-file-validate "$prefix/share/applications/$id.desktop"
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml"
"$here/window_appears.sh" "$prefix/bin/quorvane"
