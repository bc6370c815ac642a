#!/usr/bin/env bash
# Times the project's commands as a newcomer meets them, from a fresh clone
# of the current commit, and writes the results to docs/timings.md,
# replacing it. Every time the documentation states comes from there.
#
#   tools/timings.sh [STEP...]
#
# Steps, run one after another in this order, whatever the order given:
#
#   run      ./run.sh --build-only
#   test     ./test.sh, then ./test.sh again with nothing changed
#   windows  ./test.sh windows
#   format   tools/format.sh --check (quick: tries the script itself)
#
# Without steps: run test windows. The full set keeps both cores busy for a
# long time, so run it on a machine with nothing else to do.
#
# The clone is made in a temporary folder from HEAD, so uncommitted changes
# are not measured; it is removed at the end. If a step fails, the script
# stops, leaves docs/timings.md as it was and keeps the temporary folder
# with each step's log.
#
# The Windows dependency cache (${QUORVANE_CACHE:-~/.cache/quorvane}/
# windows-deps, see tools/windows-deps.sh) is the user's: the clone uses it
# as it is, and this script never removes anything from it. The results
# say whether the cache entry was already filled before the run, since
# filling it is most of a first ./test.sh windows.
set -euo pipefail

usage() {
  echo "usage: $0 [run] [test] [windows] [format]" >&2
  exit 2
}

want_run="" want_test="" want_windows="" want_format=""
[ $# -gt 0 ] || set -- run test windows
for step in "$@"; do
  case "$step" in
    run) want_run=1 ;;
    test) want_test=1 ;;
    windows) want_windows=1 ;;
    format) want_format=1 ;;
    *) usage ;;
  esac
done

top=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
commit=$(git -C "$top" rev-parse HEAD)
subject=$(git -C "$top" log -1 --format=%s "$commit")
if [ -n "$(git -C "$top" status --porcelain --untracked-files=no)" ]; then
  echo "timings: uncommitted changes are not measured; the clone is of HEAD" >&2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-timings.XXXXXX")
keep_work=""
cleanup() {
  if [ -n "$keep_work" ]; then
    echo "timings: logs and the clone kept in $work" >&2
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT

clone=$work/quorvane
echo "timings: cloning ${commit:0:12} into $clone" >&2
git clone --quiet --no-checkout "$top" "$clone"
git -C "$clone" fetch --quiet origin "$commit"
git -C "$clone" checkout --quiet --detach "$commit"

# The machine, as /proc tells it.
cpu=$(awk -F': ' '/^model name/ {print $2; exit}' /proc/cpuinfo)
cores=$(grep -c '^processor' /proc/cpuinfo)
memory=$(awk '/^MemTotal:/ {printf "%.1f GiB", $2 / 1048576}' /proc/meminfo)
load() { awk '{print $1 ", " $2 ", " $3}' /proc/loadavg; }
load_at_start=$(load)
date_utc=$(date -u '+%Y-%m-%d %H:%M UTC')

# A duration in seconds as "1 h 2 min 3 s", "2 min 3 s" or "3 s".
spelled() {
  local s=$1
  if [ "$s" -ge 3600 ]; then
    echo "$((s / 3600)) h $((s % 3600 / 60)) min $((s % 60)) s"
  elif [ "$s" -ge 60 ]; then
    echo "$((s / 60)) min $((s % 60)) s"
  else
    echo "$s s"
  fi
}

# Runs a command in the clone with its output in a log, and adds a row of
# the results table: the command as `label`, then `note`. On failure, says
# why and stops.
rows=()
measured=()
measure() {
  local label=$1 note=$2 log=$3
  shift 3
  echo "timings: $label${note:+ ($note)}" >&2
  local start end status=0
  start=$(date +%s%N)
  (cd "$clone" && "$@") >"$work/$log.log" 2>&1 </dev/null || status=$?
  end=$(date +%s%N)
  local seconds=$(((end - start + 500000000) / 1000000000))
  echo "timings: $label${note:+ ($note)}: $(spelled "$seconds"), status $status" >&2
  if [ "$status" -ne 0 ]; then
    tail -20 "$work/$log.log" >&2
    echo "timings: $label failed (status $status); docs/timings.md is unchanged" >&2
    keep_work=1
    exit 1
  fi
  rows+=("| \`$label\`${note:+ $note} | $(spelled "$seconds") |")
  [ -n "$note" ] || measured+=("$label")
}

# The cache entries filled before any step ran: <key>/done exists.
cache_root=${QUORVANE_CACHE:-$HOME/.cache/quorvane}/windows-deps
filled_before=()
for done_file in "$cache_root"/*/done; do
  [ -e "$done_file" ] && filled_before+=("$(dirname "$done_file")")
done

if [ -n "$want_run" ]; then
  if ! grep -q -- '--build-only' "$clone/run.sh"; then
    echo "timings: run.sh of ${commit:0:12} has no --build-only" >&2
    exit 1
  fi
  measure "./run.sh --build-only" "" run ./run.sh --build-only
fi
if [ -n "$want_test" ]; then
  measure "./test.sh" "" test ./test.sh
  measure "./test.sh" "again, nothing changed" test-again ./test.sh
fi
cache_note=""
if [ -n "$want_windows" ]; then
  measure "./test.sh windows" "" windows ./test.sh windows
  # The run has filled the entry, so the script now only prints its path.
  entry=$(cd "$clone" && tools/windows-deps.sh 2>/dev/null | tail -1) || entry=""
  if [ -z "$entry" ]; then
    state="not known (tools/windows-deps.sh gave no path)"
  else
    state="empty: this run filled \`$entry\`"
    for filled in "${filled_before[@]}"; do
      [ "$filled" = "$entry" ] && state="already filled (\`$entry\`)"
    done
  fi
  cache_note="Windows dependency cache before the run: $state."
fi
if [ -n "$want_format" ]; then
  measure "tools/format.sh --check" "" format tools/format.sh --check
fi

not_measured=()
for label in "./run.sh --build-only" "./test.sh" "./test.sh windows"; do
  found=""
  for done_label in "${measured[@]}"; do
    [ "$done_label" = "$label" ] && found=1
  done
  [ -n "$found" ] || not_measured+=("\`$label\`")
done

out=$top/docs/timings.md
mkdir -p "$top/docs"
{
  echo "# Timings"
  echo
  echo "Measured by \`tools/timings.sh\`, which writes this file; run it to"
  echo "measure again. Each command ran in a fresh clone of the commit, one"
  echo "after another, and passed."
  echo
  echo "- Date: $date_utc"
  echo "- Commit: \`${commit:0:12}\`,"
  echo "  $subject"
  echo "- Machine: $cpu, $cores cores, $memory of memory"
  echo "- Load average (1, 5, 15 min): $load_at_start at the start,"
  echo "  $(load) at the end"
  echo
  echo "| Command | Time |"
  echo "|---|---|"
  printf '%s\n' "${rows[@]}"
  if [ -n "$cache_note" ]; then
    echo
    echo "$cache_note"
  fi
  if [ ${#not_measured[@]} -gt 0 ]; then
    echo
    echo "Not measured in this run:"
    echo
    printf -- '- %s\n' "${not_measured[@]}"
  fi
} >"$out"
echo "timings: wrote $out" >&2
