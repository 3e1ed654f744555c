#!/usr/bin/env bash
# Installs what is missing, builds in Release (build-bench/) and runs every
# benchmark: the micro-benchmarks of the byte-to-screen path, the console and
# mbpoll reading the same simulated meter, the traffic monitor's cost per read
# (without it, closed, open), meter-log's memory over 10,000 readings, the idle
# console, recording with the trend window open, and the trend window under a
# day of history.
#   ./bench.sh                      300 reads a tool, 30 s idle (several minutes)
#   ./bench.sh --full               10,000 reads a tool (about 35 minutes): the memory run
#   ./bench.sh --reads N --idle S   other lengths
set -euo pipefail
cd "$(dirname "$0")"

reads=300
idle=30
compare_seconds=20
while [ $# -gt 0 ]; do
  case "$1" in
    --full) reads=10000; compare_seconds=120 ;;
    --reads) reads="$2"; shift ;;
    --idle) idle="$2"; shift ;;
    -h|--help) sed -n '2,7p' "$0"; exit 0 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
  shift
done

tools/install-deps.sh

build=build-bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMETER_BUILD_BENCH=ON -DMETER_BUILD_TESTS=OFF
cmake --build "$build" --parallel "$(nproc)"

echo "== machine: $(nproc) cores, $(uname -srm), load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "== core_bench: the byte-to-screen path into the in-memory table"
"$build/bench/core_bench"
echo "== recording_bench: a reply to its reading, CSV row and file; a day of history"
"$build/bench/recording_bench"
echo "== port_holder_bench: the look through /proc for another program on a port, once an open"
"$build/bench/port_holder_bench"
echo "== qt_bench: the same into the Qt register table and panel fields (offscreen)"
QT_QPA_PLATFORM=offscreen "$build/bench/qt_bench"
echo "== compare: the console, meter-log, pymodbus and mbpoll taking turns on one meter-sim, 3 rounds, paced and whole, over serial, RTU over TCP and Modbus TCP"
bench/compare.sh --build "$build" --rounds 3 --seconds "$compare_seconds" --transports serial,rtu+tcp,tcp
echo "== traffic_bench: the traffic monitor's core, and its window closed and open, per read (offscreen)"
QT_QPA_PLATFORM=offscreen "$build/bench/traffic_bench"
echo "== traffic: $reads reads in each state, 3 rounds: the console without the monitor, with it closed, with it open"
QT_QPA_PLATFORM=offscreen "$build/bench/poll_cycle" --reads "$reads" --traffic 3
echo "== meter-log memory: 10,000 readings of an unpaced meter-sim, to a Mosquitto broker of its own"
bench/logger_memory.sh "$build"
echo "== idle: connected to meter-sim, not polling, for $idle s"
QT_QPA_PLATFORM=offscreen "$build/bench/poll_cycle" --idle "$idle"
echo "== recording: $reads reads plain, then $reads recording to CSV with the trend window open, in one process"
QT_QPA_PLATFORM=offscreen "$build/bench/poll_cycle" --reads "$reads" --recording
echo "== trend_bench: 1,000,000 readings of three meters into the trend window, repainted at 1920 px"
QT_QPA_PLATFORM=offscreen "$build/bench/trend_bench"
