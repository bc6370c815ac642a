#!/usr/bin/env bash
# Times the project's commands as a newcomer meets them: on a fresh Debian 12
# made for the purpose, in a fresh clone of the current commit, each command
# twice, its first run and then again with nothing changed. Writes the
# results to docs/timings.md, replacing it, and the table of them into
# README.md between its timings markers. Every time the documentation
# states comes from there.
#
#   tools/timings.sh [STEP...]
#
# Steps, run one after another in this order, whatever the order given:
#
#   run      ./run.sh --build-only
#   test     ./test.sh
#   windows  ./test.sh windows
#
# Without steps: all three. The full set keeps both cores of a two-core
# machine busy for about an hour and a half, most of it the first
# ./test.sh windows building Qt and ICU for Windows; run it on a machine
# with nothing else to do.
#
# The fresh machine is a Debian 12 root made by debootstrap (its required
# and important packages, as a minimal install has them, with git, which
# fetched the code) in a temporary folder, entered with chroot, with the
# host's /proc, /sys and /dev mounted in it. Making it is not timed; each
# first run's time includes downloading and installing the Debian packages
# it needs, so it depends on the network. The machine's dependency cache
# is its own: the user's ~/.cache/quorvane is neither used nor touched.
# Needs root and the network.
#
# The clone is of HEAD, so uncommitted changes are not measured. The
# temporary folder is removed at the end, after everything mounted in it
# is unmounted. If a step fails, the script stops, leaves the documents
# as they were and keeps the folder with each step's log.
set -euo pipefail

usage() {
  echo "usage: $0 [run] [test] [windows]" >&2
  exit 2
}

want_run="" want_test="" want_windows=""
[ $# -gt 0 ] || set -- run test windows
for step in "$@"; do
  case "$step" in
    run) want_run=1 ;;
    test) want_test=1 ;;
    windows) want_windows=1 ;;
    *) usage ;;
  esac
done

if [ "$(id -u)" -ne 0 ]; then
  echo "timings: making a fresh Debian 12 (debootstrap, chroot, mount) needs root" >&2
  exit 1
fi

top=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
source "$top/tools/setup.sh"
commit=$(git -C "$top" rev-parse HEAD)
subject=$(git -C "$top" log -1 --format=%s "$commit")
if [ -n "$(git -C "$top" status --porcelain --untracked-files=no)" ]; then
  echo "timings: uncommitted changes are not measured; the clone is of HEAD" >&2
fi

mirror=http://deb.debian.org/debian
security_mirror=http://deb.debian.org/debian-security

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-timings.XXXXXX")
machine=$work/machine
keep_work=""

# Everything mounted at or under the machine's root, deepest first.
mounts_in_machine() {
  awk -v r="$machine" '$2 == r || index($2, r "/") == 1 { print $2 }' /proc/self/mounts |
    sort -r
}

# Ends what still runs inside the machine (a wineserver, an Xvfb) and
# unmounts everything under it. The mounts are made with slave propagation,
# so unmounting them here leaves the host's own /dev as it is.
stop_machine() {
  local proc mount
  for proc in /proc/[0-9]*; do
    [ "$(readlink "$proc/root" 2>/dev/null)" = "$machine" ] &&
      kill -KILL "${proc#/proc/}" 2>/dev/null
  done
  while read -r mount; do
    [ -n "$mount" ] || continue
    umount "$mount" 2>/dev/null || umount -l "$mount" || true
  done < <(mounts_in_machine)
}

cleanup() {
  stop_machine
  if [ -n "$(mounts_in_machine)" ]; then
    # Removing the folder now would reach into what is still mounted.
    echo "timings: still mounted under $machine, so $work is left in place:" >&2
    mounts_in_machine >&2
  elif [ -n "$keep_work" ]; then
    echo "timings: logs and the machine kept in $work" >&2
  else
    rm -rf --one-file-system "$work"
  fi
}
trap cleanup EXIT

# The fresh machine. Making it is not part of any time.
quorvane_install_packages debootstrap >&2
echo "timings: making a fresh Debian 12 in $machine" >&2
debootstrap --include=git,ca-certificates bookworm "$machine" "$mirror" \
  >"$work/debootstrap.log" 2>&1 ||
  { tail -20 "$work/debootstrap.log" >&2; keep_work=1; exit 1; }
cat >"$machine/etc/apt/sources.list" <<EOF
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb $security_mirror bookworm-security main
EOF
mount -t proc proc "$machine/proc"
mount -t sysfs sysfs "$machine/sys"
mount --rbind /dev "$machine/dev"
mount --make-rslave "$machine/dev"

# Runs a command as root in the machine's fresh clone, with the environment
# of a root login and nothing of this shell's but QUORVANE_JOBS.
in_machine() {
  chroot "$machine" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    ${QUORVANE_JOBS:+QUORVANE_JOBS=$QUORVANE_JOBS} \
    bash -c 'cd /root/quorvane && "$@"' bash "$@"
}
echo "timings: cloning ${commit:0:12} into the machine's /root/quorvane" >&2
clone=$machine/root/quorvane
git clone --quiet --no-checkout "$top" "$clone"
git -C "$clone" fetch --quiet origin "$commit"
git -C "$clone" checkout --quiet --detach "$commit"

in_machine apt-get update -qq >"$work/apt-update.log" 2>&1 ||
  { tail -20 "$work/apt-update.log" >&2; keep_work=1; exit 1; }


# The host, as /proc tells it.
cpu=$(awk -F': ' '/^model name/ {print $2; exit}' /proc/cpuinfo)
cores=$(grep -c '^processor' /proc/cpuinfo)
memory=$(awk '/^MemTotal:/ {printf "%.1f GiB", $2 / 1048576}' /proc/meminfo)
load() { awk '{print $1 ", " $2 ", " $3}' /proc/loadavg; }
load_at_start=$(load)
date_utc=$(date -u '+%Y-%m-%d %H:%M UTC')

# A duration in seconds as "1 h 2 min 3 s", "2 min 3 s", "3 s" or
# "under 1 s".
spelled() {
  local s=$1
  if [ "$s" -eq 0 ]; then
    echo "under 1 s"
  elif [ "$s" -ge 3600 ]; then
    echo "$((s / 3600)) h $((s % 3600 / 60)) min $((s % 60)) s"
  elif [ "$s" -ge 60 ]; then
    echo "$((s / 60)) min $((s % 60)) s"
  else
    echo "$s s"
  fi
}

# Runs a command in the machine with its output in a log and sets `took`
# to its time, spelled. On failure, says why and stops.
took=""
measure() {
  local log=$1
  shift
  echo "timings: $log: $*" >&2
  local start end status=0
  start=$(date +%s%N)
  in_machine "$@" >"$work/$log.log" 2>&1 </dev/null || status=$?
  end=$(date +%s%N)
  local seconds=$(((end - start + 500000000) / 1000000000))
  took=$(spelled "$seconds")
  echo "timings: $log: $took, status $status" >&2
  if [ "$status" -ne 0 ]; then
    tail -20 "$work/$log.log" >&2
    echo "timings: $log failed (status $status); the documents are unchanged" >&2
    keep_work=1
    exit 1
  fi
}

# Each command twice: a row of the results table.
rows=()
not_measured=()
measure_twice() {
  local label=$1 log=$2
  shift 2
  local first
  measure "$log" "$@"
  first=$took
  measure "$log-again" "$@"
  rows+=("| \`$label\` | $first | $took |")
}

if [ -n "$want_run" ]; then
  measure_twice "./run.sh --build-only" run ./run.sh --build-only
  # The program must also start: it runs on the offscreen platform until
  # stopped, so a timeout's status 124 means it was still running.
  status=0
  in_machine env QT_QPA_PLATFORM=offscreen timeout 5 build-app/quorvane \
    >"$work/start.log" 2>&1 || status=$?
  if [ "$status" -ne 124 ]; then
    cat "$work/start.log" >&2
    echo "timings: build-app/quorvane ended with status $status within 5 s" >&2
    keep_work=1
    exit 1
  fi
else
  not_measured+=("\`./run.sh --build-only\`")
fi
if [ -n "$want_test" ]; then
  measure_twice "./test.sh" test ./test.sh
else
  not_measured+=("\`./test.sh\`")
fi
stages=()
if [ -n "$want_windows" ]; then
  measure_twice "./test.sh windows" windows ./test.sh windows
  # The dependency build's stages, as tools/windows-deps.sh logged them.
  times_log=$machine/root/.cache/quorvane/windows-deps/work/times.log
  if [ -f "$times_log" ]; then
    while IFS= read -r line; do
      stages+=("$line")
    done < <(sed -E 's/^[^ ]+ ([^:]+): ([0-9]+)m([0-9]+)s .*/\1|\2|\3/' "$times_log")
  fi
else
  not_measured+=("\`./test.sh windows\`")
fi

table() {
  echo "| Command | First run on a fresh Debian 12 | Again, nothing changed |"
  echo "|---|---|---|"
  printf '%s\n' "${rows[@]}"
}

out=$top/docs/timings.md
mkdir -p "$top/docs"
{
  echo "# Timings"
  echo
  echo "Measured by \`tools/timings.sh\`, which writes this file; run it to"
  echo "measure again. The commands ran one after another, in the order of"
  echo "the table, in a fresh clone on a fresh Debian 12: a minimal system"
  echo "made by debootstrap, with git, and entered with chroot. Each ran twice:"
  echo "its first run, then again with nothing changed. Each first run"
  echo "includes downloading and installing the Debian packages it needs"
  echo "from $mirror, so it also depends on the network."
  echo
  echo "- Date: $date_utc"
  echo "- Commit: \`${commit:0:12}\`,"
  echo "  $subject"
  echo "- Machine: $cpu, $cores cores, $memory of memory"
  echo "- Load average (1, 5, 15 min): $load_at_start at the start,"
  echo "  $(load) at the end"
  echo
  table
  if [ ${#stages[@]} -gt 0 ]; then
    echo
    echo "The first \`./test.sh windows\` includes building Qt and ICU for"
    echo "Windows from Debian's sources into the dependency cache"
    echo "(\`tools/windows-deps.sh\`); its stages took:"
    echo
    for stage in "${stages[@]}"; do
      IFS='|' read -r name minutes seconds <<<"$stage"
      echo "- $name: $(spelled $((10#$minutes * 60 + 10#$seconds)))"
    done
  fi
  if [ ${#not_measured[@]} -gt 0 ]; then
    echo
    echo "Not measured in this run:"
    echo
    printf -- '- %s\n' "${not_measured[@]}"
  fi
} >"$out"
echo "timings: wrote $out" >&2

# The README's copy of the table, between its markers.
readme=$top/README.md
begin='<!-- timings: written by tools/timings.sh -->'
end='<!-- end of timings -->'
if [ ${#not_measured[@]} -gt 0 ]; then
  echo "timings: not every command was measured; $readme is unchanged" >&2
elif grep -qxF "$begin" "$readme" && grep -qxF "$end" "$readme"; then
  table >"$work/table.md"
  awk -v begin="$begin" -v end="$end" -v table="$work/table.md" '
    $0 == begin {
      print; print ""; while ((getline line < table) > 0) print line; print ""
      skipping = 1; next
    }
    $0 == end { skipping = 0 }
    !skipping { print }
  ' "$readme" >"$work/README.md"
  cat "$work/README.md" >"$readme"
  echo "timings: wrote the table into $readme" >&2
else
  echo "timings: $readme has no timings markers; its table is unchanged" >&2
fi
