#!/usr/bin/env bash
# The copies of the version that are kept by hand agree with the one in
# CMakeLists.txt's project(), which everything built takes: the top entry
# of the Debian changelog, the newest release in the AppStream metadata
# (both are a history, written for each release) and vcpkg.json's
# "version" (vcpkg reads its manifest before CMake runs, so it cannot be
# generated). Each copy that differs is named.
# Usage: version_agrees.sh VERSION SOURCE_DIR
set -euo pipefail
version=$1
source_dir=$2
cd "$source_dir"

differs=0
# Compares what FILE says (FOUND, read from WHERE) with the version.
agrees() {
  local file=$1 where=$2 found=$3
  if [ "$found" = "$version" ]; then
    echo "$file ($where): $found"
  else
    echo "$file ($where) says '$found'; CMakeLists.txt's project() says $version" >&2
    differs=1
  fi
}

agrees packaging/debian/changelog "the top entry" \
  "$(dpkg-parsechangelog -l packaging/debian/changelog -S Version)"
# AppStream lists the releases newest first.
agrees packaging/org.quorvane.Quorvane.metainfo.xml "the newest release" "$(python3 - <<'PY'
import xml.etree.ElementTree as tree
release = tree.parse("packaging/org.quorvane.Quorvane.metainfo.xml").find("releases/release")
print("" if release is None else release.get("version", ""))
PY
)"
agrees vcpkg.json '"version"' "$(python3 -c 'import json; print(json.load(open("vcpkg.json")).get("version", ""))')"
exit "$differs"
