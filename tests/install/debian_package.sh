#!/usr/bin/env bash
# Builds the Debian package and checks it: its version (the build's,
# QUORVANE_VERSION), dependencies from the shared libraries the program
# links, the files at their places under /usr, what lintian finds in it (any
# error fails), and the program, unpacked, starting and showing its window.
# Usage: debian_package.sh BUILD_DIR
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >/dev/null
deb=$(echo "$work"/out/quorvane_*.deb)
[ -f "$deb" ] || { echo "No package built" >&2; exit 1; }

package_version=$(dpkg-deb -f "$deb" Version)
[ "$package_version" = "${QUORVANE_VERSION:?QUORVANE_VERSION must be the version of the build}" ] ||
  { echo "The package's version is $package_version, the build's $QUORVANE_VERSION" >&2; exit 1; }
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for library in libc6 libstdc++6 libicu72 libqt6core6 libqt6widgets6; do
  grep -qw "$library" <<<"$depends" || { echo "Depends lacks $library" >&2; exit 1; }
done

dpkg-deb -x "$deb" "$work/root"
id=org.quorvane.Quorvane
for file in usr/bin/quorvane "usr/share/applications/$id.desktop" \
            "usr/share/icons/hicolor/scalable/apps/$id.svg" "usr/share/metainfo/$id.metainfo.xml" \
            usr/share/man/man1/quorvane.1.gz usr/share/doc/quorvane/copyright \
            usr/share/doc/quorvane/changelog.gz; do
  [ -f "$work/root/$file" ] || { echo "Not in the package: $file" >&2; exit 1; }
done

# Every tag lintian gives is shown. An error (E:) fails the test, and so
# does lintian failing to check the package at all (status 1). Its warning
# about running as root, as a test under sudo does, is left out.
lintian_status=0
lintian --fail-on error --display-info --pedantic "$deb" \
  >"$work/lintian.txt" 2>"$work/lintian.err" || lintian_status=$?
cat "$work/lintian.txt"
grep -v 'running with root privileges' "$work/lintian.err" >&2 || true
if grep -q '^E: ' "$work/lintian.txt" || [ "$lintian_status" -ne 0 ]; then
  echo "lintian: errors in the package, or no check (status $lintian_status)" >&2
  exit 1
fi

"$here/window_appears.sh" "$work/root/usr/bin/quorvane"
