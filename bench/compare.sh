#!/usr/bin/env bash
# The same reads of the same simulated meter, in one run: first by the console
# (bench/poll_cycle), then by meter-log (bench/logger_cycle), then by Debian's
# mbpoll (bench/mbpoll_cycle), all against one paced meter-sim. Prints one JSON
# line per tool, then one each with the ratios of the console's and
# meter-log's figures to mbpoll's.
#   bench/compare.sh [--build DIR] [--reads N]
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-bench
reads=300
turnaround=3
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift ;;
    --reads) reads="$2"; shift ;;
    -h|--help) sed -n '2,6p' "$0"; exit 0 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
  shift
done

for program in "$build/bin/meter-sim" "$build/bench/poll_cycle" "$build/bench/logger_cycle" \
  "$build/bench/mbpoll_cycle"; do
  if [ ! -x "$program" ]; then
    echo "compare.sh: $program is missing; build with ./bench.sh first" >&2
    exit 1
  fi
done
if ! command -v mbpoll >/dev/null; then
  echo "compare.sh: mbpoll is not installed (apt-get install mbpoll)" >&2
  exit 1
fi

work=$(mktemp -d)
sim_pid=
cleanup() {
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

"$build/bin/meter-sim" --meters 1 --turnaround "$turnaround" >"$work/sim.out" 2>"$work/sim.err" &
sim_pid=$!
device=
for _ in $(seq 100); do
  device=$(head -n 1 "$work/sim.out" 2>/dev/null || true)
  [ -n "$device" ] && break
  sleep 0.1
done
if [ -z "$device" ]; then
  echo "compare.sh: meter-sim printed no device" >&2
  cat "$work/sim.err" >&2
  exit 1
fi

ours=$("$build/bench/poll_cycle" --device "$device" --reads "$reads" --turnaround "$turnaround")
logger=$("$build/bench/logger_cycle" --device "$device" --reads "$reads" 2>"$work/logger.err")
theirs=$("$build/bench/mbpoll_cycle" --device "$device" --reads "$reads")
echo "$ours"
echo "$logger"
echo "$theirs"

value() { # value JSON KEY: the number under KEY, empty for null or missing
  printf '%s\n' "$1" | sed -n "s/.*\"$2\":\([-0-9.][0-9.]*\).*/\1/p"
}
ratio() {
  awk -v a="$1" -v b="$2" 'BEGIN { if (a == "" || b == "" || b == 0) print "null"; else printf "%.3f", a / b }'
}
printf '{"ratios":"meter-console/mbpoll","reads":%s,"cycle_ms_mean":%s,"cycle_ms_mean_vs_mbpoll_without_pause":%s,"cpu_ms_per_read":%s,"peak_rss_kib":%s}\n' \
  "$reads" \
  "$(ratio "$(value "$ours" cycle_ms_mean)" "$(value "$theirs" cycle_ms_mean)")" \
  "$(ratio "$(value "$ours" cycle_ms_mean)" "$(value "$theirs" cycle_ms_mean_without_pause)")" \
  "$(ratio "$(value "$ours" cpu_ms_per_read)" "$(value "$theirs" cpu_ms_per_read)")" \
  "$(ratio "$(value "$ours" peak_rss_kib)" "$(value "$theirs" peak_rss_kib)")"
printf '{"ratios":"meter-log/mbpoll","reads":%s,"cycle_ms_mean":%s,"cpu_ms_per_read":%s,"peak_rss_kib":%s}\n' \
  "$reads" \
  "$(ratio "$(value "$logger" cycle_ms_mean)" "$(value "$theirs" cycle_ms_mean)")" \
  "$(ratio "$(value "$logger" cpu_ms_per_read)" "$(value "$theirs" cpu_ms_per_read)")" \
  "$(ratio "$(value "$logger" peak_rss_kib)" "$(value "$theirs" peak_rss_kib)")"
