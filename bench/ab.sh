#!/usr/bin/env bash
# Two builds side by side: builds REF_A and REF_B (any two commits) in
# Release in worktrees under build-ab/, then lets their bench/poll_cycle (the
# console) or, with --logger, their meter-log take turns reading one
# meter-sim from the current tree, as bench/compare.sh does: the same request
# stamps and /proc clocks, several rounds alternating the two, paced and whole
# replies, values moving. Prints the medians, the spread (min-max) of the
# rounds, the ratio B/A and the difference B-A in ms, also round by round.
# --interval S: a read every S seconds (meter-log --interval, the console's auto-refresh), not back to back.
# --traffic A_STATE,B_STATE (closed or open, e.g. `bench/ab.sh HEAD HEAD
# --traffic closed,open`) fills each console's traffic log to its 20,000
# frames and shows its traffic window in the open state: what the open window
# costs a read, or two builds compared with it open.
#   bench/ab.sh REF_A REF_B [--logger | --traffic A,B] [--rounds R] [--seconds S] [--lines paced,whole]
#               [--interval S] [--jobs N]
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 2 ]; then
  sed -n '2,15p' "$0"
  exit 2
fi
ref_a=$1
ref_b=$2
shift 2
jobs=6
kind=console
target=poll_cycle
program=bench/poll_cycle
extra=()
traffic=
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds|--seconds|--lines|--warm|--meters|--interval) extra+=("$1" "$2"); shift ;;
    --jobs) jobs="$2"; shift ;;
    --traffic) traffic="$2"; shift ;;
    --logger) kind=logger; target=meter-log; program=bin/meter-log; shift; continue ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
  shift
done

if [ -n "$traffic" ]; then
  IFS=, read -r state_a state_b <<<"$traffic"
  for state in "$state_a" "$state_b"; do
    case "$state" in closed|open) ;; *) echo "--traffic takes two of closed and open: $traffic" >&2; exit 2 ;; esac
  done
  if [ "$kind" != console ]; then
    echo "--traffic is for the console, not with --logger" >&2
    exit 2
  fi
fi

# One simulator for both, from the tree this script is in.
sim_build=build-bench
cmake -S . -B "$sim_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMETER_BUILD_BENCH=ON -DMETER_BUILD_TESTS=OFF >/dev/null
cmake --build "$sim_build" --parallel "$jobs" --target meter-sim >/dev/null

build_ref() { # build_ref REF: builds its program under test, prints its path
  local sha
  sha=$(git rev-parse --short=9 "$1^{commit}")
  local src="build-ab/src-$sha" out="build-ab/$sha"
  if [ ! -d "$src" ]; then
    git worktree add --detach "$src" "$sha" >&2
  fi
  cmake -S "$src" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMETER_BUILD_BENCH=ON -DMETER_BUILD_TESTS=OFF >&2
  cmake --build "$out" --parallel "$jobs" --target "$target" >&2
  echo "$sha $out/$program"
}

read -r sha_a program_a < <(build_ref "$ref_a")
read -r sha_b program_b < <(build_ref "$ref_b")
name_a="A-$sha_a" name_b="B-$sha_b"
if [ -n "$traffic" ]; then
  name_a="$name_a-$state_a" name_b="$name_b-$state_b"
  extra+=(--args "$name_a=--traffic-window $state_a" --args "$name_b=--traffic-window $state_b")
fi
echo "A = $ref_a ($sha_a), B = $ref_b ($sha_b); meter-sim from $(git rev-parse --short=9 HEAD)"
exec /usr/bin/python3 bench/fair_compare.py --sim "$sim_build/bin/meter-sim" \
  --client "$name_a=$kind:$program_a" --client "$name_b=$kind:$program_b" \
  --reference "$name_a" ${extra[@]+"${extra[@]}"}
