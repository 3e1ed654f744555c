#!/usr/bin/env bash
# meter-log's memory over many readings: 10,000 reads of an unpaced meter-sim
# (fast, so the run takes seconds), each written to standard output and
# published to a Mosquitto broker started here on a free port of 127.0.0.1
# with its own configuration. Prints bench/logger_cycle's JSON line.
#   bench/logger_memory.sh [BUILD-DIR [READS]]
set -euo pipefail
cd "$(dirname "$0")/.."

case "${1:-}" in -h|--help) sed -n '2,6p' "$0"; exit 0 ;; esac
build=${1:-build-bench}
reads=${2:-10000}

work=$(mktemp -d)
broker_pid=
cleanup() {
  if [ -n "$broker_pid" ]; then
    kill "$broker_pid" 2>/dev/null || true
    wait "$broker_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
{
  echo "listener $port 127.0.0.1"
  echo "allow_anonymous true"
  echo "persistence false"
  echo "user $(id -un)"
} >"$work/mosquitto.conf"
/usr/sbin/mosquitto -c "$work/mosquitto.conf" >"$work/broker.log" 2>&1 &
broker_pid=$!
for _ in $(seq 100); do
  if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then break; fi
  sleep 0.1
done

"$build/bench/logger_cycle" --no-pacing --reads "$reads" -- --mqtt "127.0.0.1:$port" --topic bench/meter-log \
  2>"$work/logger.err"
