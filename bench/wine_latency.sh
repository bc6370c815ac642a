#!/usr/bin/env bash
# The Windows program's window under Wine on a volume with latency, against
# the sum of the volume's waits one after the other (what a walk of one
# folder at a time, or a check of one name at a time, takes at the least):
#
#   scan   SCAN with subfolders of 2,000 folders (two files each) below the
#          top folder, 5 ms at each listing: runs / (folders listed x 5 ms)
#   check  APPLY RENAMES of 5,000 files of one folder, 1 ms at each lookup
#          and listing, until the question: runs / (5,000 x 1 ms)
#
# On each volume wine_calls (a plain Windows program) also makes the calls
# beneath them 1 and 16 threads at once, to show whether Wine serves them
# side by side at all: listing and opening folders on the first, looking up
# absent names on the second, where it also lists the folder of 5,000 once.
#
# The volume is the tests' FUSE pass-through (built by the default preset,
# build/tests/pass_through_fs), which serves requests side by side; Wine
# reaches it through Z:, its drive for "/". The program is
# build-windows/bench/wine_latency_bench.exe (the windows-cross preset),
# run by tools/wine_run.sh in the build's Wine prefix; no test may run in
# that prefix meanwhile. Prints each run's ratio, then the median and the
# range. QUORVANE_BENCH_RUNS sets the runs (default 3), QUORVANE_BENCH_DIR
# where the trees are made (default quorvane-bench in $TMPDIR, else in /tmp,
# as the benchmarks themselves). Qt and ICU for Windows are those of
# QUORVANE_WINDOWS_DEPS, else the ones tools/windows-deps.sh names.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
runs=${QUORVANE_BENCH_RUNS:-3}
work=${QUORVANE_BENCH_DIR:-${TMPDIR:-/tmp}/quorvane-bench}/wine-latency
pass_through=$repo/build/tests/pass_through_fs
program=$repo/build-windows/bench/wine_latency_bench.exe
calls=$repo/build-windows/bench/wine_calls.exe
deps=${QUORVANE_WINDOWS_DEPS:-$(tools/windows-deps.sh | tail -1)}
for needed in "$pass_through" "$program" "$calls"; do
  [ -x "$needed" ] || { echo "missing $needed: build it first" >&2; exit 1; }
done

# The trees, made once: a marker written last tells a whole tree.
scan_tree=$work/scan
if [ ! -e "$scan_tree.done" ]; then
  rm -rf "$scan_tree"
  for a in $(seq 1 40); do
    for b in $(seq 1 49); do
      mkdir -p "$scan_tree/part $a/caf$(printf '\xc3\xa9') $b"
      touch "$scan_tree/part $a/caf$(printf '\xc3\xa9') $b/"{IMG_1.jpg,notes_2.txt}
    done
  done
  touch "$scan_tree.done"
fi
check_tree=$work/check
if [ ! -e "$check_tree.done" ]; then
  rm -rf "$check_tree"
  mkdir -p "$check_tree"
  (cd "$check_tree" && for i in $(seq -w 1 5000); do : >"photo_$i.jpg"; done)
  touch "$check_tree.done"
fi

mount_point=$work/mount
mkdir -p "$mount_point"
unmount() { fusermount3 -u "$mount_point" 2>/dev/null || true; }
trap unmount EXIT

export WINEPREFIX=$repo/build-windows/wine-prefix
export QUORVANE_WINE_DLL_PATH=$deps/qt/bin
export WINEQT_QPA_PLATFORM=offscreen
export WINEQT_QPA_FONTDIR=Z:/usr/share/fonts/truetype/dejavu
[ -d "$repo/build-windows/windows-icu/system32" ] &&
  export QUORVANE_WINE_SYSTEM_DLLS=$repo/build-windows/windows-icu/system32

# Wine's path of `folder` below the mount point.
on_volume() { echo "Z:$(echo "$mount_point${1:+/$1}" | tr / '\\')"; }

# Makes the calls of `mode` COUNT times on 1 and on 16 threads.
probe() {
  local mode=$1 folder=$2 count=$3
  for threads in 1 16; do
    tools/wine_run.sh "$calls" "$mode" "$(on_volume "$folder")" "$count" "$threads"
  done
}

# Runs one mode on the mounted volume; prints each ratio to `waits_ms`,
# then the median and the range.
measure() {
  local mode=$1 waits_ms=$2
  tools/wine_run.sh "$program" "$mode" "$(on_volume)" "$runs" | tee "$work/$mode.out"
  awk -v waits="$waits_ms" -v mode="$mode" \
    '{ printf "%s run %d: %.0f ms, ratio %.3f\n", mode, NR, $2, $2 / waits }' "$work/$mode.out"
  awk -v waits="$waits_ms" '{ print $2 / waits }' "$work/$mode.out" | sort -g |
    awk -v waits="$waits_ms" -v mode="$mode" '
      { ratio[NR] = $1 }
      END {
        median = NR % 2 ? ratio[(NR + 1) / 2] : (ratio[NR / 2] + ratio[NR / 2 + 1]) / 2
        printf "%s: median ratio %.3f, range %.3f to %.3f, waits %d ms\n", mode, median, ratio[1], ratio[NR], waits
      }'
}

# Every folder below the top one, and the top one.
folders=$(($(find "$scan_tree" -type d | wc -l)))
"$pass_through" --list-wait=5 "$scan_tree" "$mount_point"
measure scan $((folders * 5))
probe list "part 1" 98
probe open "part 1" 98
unmount

"$pass_through" --list-wait=1 --lookup-wait=1 "$check_tree" "$mount_point"
measure check 5000
probe look "" 200
tools/wine_run.sh "$calls" entries "$(on_volume)" 1 1
