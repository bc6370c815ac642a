#!/usr/bin/env bash
# Formats the C++ sources of the tree with clang-format and .clang-format,
# or with --check lists the files that are not formatted and fails.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.hpp')
case "${1:-}" in
  "") clang-format -i "${files[@]}" ;;
  --check)
    unformatted=$(clang-format --dry-run "${files[@]}" 2>&1 | grep -o '^[^:]*\.[ch]pp' | sort -u || true)
    [ -z "$unformatted" ] && exit 0
    sed 's/^/not formatted (run tools\/format.sh): /' <<<"$unformatted" >&2
    exit 1
    ;;
  *) echo "usage: $0 [--check]" >&2; exit 2 ;;
esac
