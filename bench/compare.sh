#!/usr/bin/env bash
# The fair comparison, in one run: the console (bench/poll_cycle), meter-log,
# a pymodbus client (bench/pymodbus_reads.py) and Debian's mbpoll take turns
# reading one meter-sim with values that move on every reply, over several
# rounds, on a paced line and on one that hands each reply over whole. Every
# client is timed the same way, from the simulator's request stamps and from
# every thread's CPU time in /proc; see bench/fair_compare.py. Prints each
# client's cycle and CPU per read (median and spread of the rounds) and the
# ratios to mbpoll; fails if a paced cycle comes out below the line's limit.
# --transports reads over the serial pseudo-terminal, RTU over TCP and Modbus
# TCP from meter-sim on 127.0.0.1 (mbpoll has no RTU over TCP); serial alone
# unless given. --interval 0.01 is the equal pace: mbpoll's shortest pause is
# 10 ms, so the clients that poll at an interval then read about as often as
# it does. --clients picks some of console,meter-log,pymodbus,mbpoll.
#   bench/compare.sh [--build DIR] [--rounds R] [--seconds S] [--lines paced,whole] [--interval S]
#                    [--meters N] [--transports serial,rtu+tcp,tcp] [--clients LIST]
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-bench
extra=()
wanted=",console,meter-log,pymodbus,mbpoll,"
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift ;;
    --rounds|--seconds|--lines|--warm|--interval|--meters|--transports) extra+=("$1" "$2"); shift ;;
    --clients) wanted=",$2,"; shift ;;
    -h|--help) sed -n '2,16p' "$0"; exit 0 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
  shift
done

needed=("$build/bin/meter-sim")
case "$wanted" in *,console,*) needed+=("$build/bench/poll_cycle") ;; esac
case "$wanted" in *,meter-log,*) needed+=("$build/bin/meter-log") ;; esac
for program in "${needed[@]}"; do
  if [ ! -x "$program" ]; then
    echo "compare.sh: $program is missing; build with ./bench.sh first" >&2
    exit 1
  fi
done
if ! command -v mbpoll >/dev/null; then
  echo "compare.sh: mbpoll is not installed (tools/install-deps.sh installs it)" >&2
  exit 1
fi
if ! /usr/bin/python3 -c 'import pymodbus' 2>/dev/null; then
  echo "compare.sh: python3-pymodbus is not installed (tools/install-deps.sh installs it)" >&2
  exit 1
fi

# With --interval the console polls by its own auto-refresh.
clients=()
for client in "console=console:$build/bench/poll_cycle" "meter-log=logger:$build/bin/meter-log" \
  "pymodbus=pymodbus:" "mbpoll=mbpoll:mbpoll"; do
  case "$wanted" in *",${client%%=*},"*) clients+=(--client "$client") ;; esac
done
reference=()
case "$wanted" in *,mbpoll,*) reference=(--reference mbpoll) ;; esac
exec /usr/bin/python3 bench/fair_compare.py --sim "$build/bin/meter-sim" \
  "${clients[@]}" "${reference[@]}" "${extra[@]}"
