#!/usr/bin/env bash
# A large recording opened in the console's file trend window: writes a file of
# ROWS rows (default 10 million, about 3.3 GB) in a temporary folder, opens it
# in the real window offscreen, and prints open_memory's JSON line (resident
# memory before, at its peak and after, the load time, the longest the window
# was busy). The file is removed afterwards. Needs a build with
# -DMETER_BUILD_BENCH=ON (./bench.sh makes build-bench/).
#   bench/open_memory.sh [BUILD] [ROWS] [forward|reverse]
set -euo pipefail
build="${1:-build-bench}"
rows="${2:-10000000}"
order="${3:-forward}"
folder="$(mktemp -d)"
trap 'rm -rf "$folder"' EXIT
"$build/bench/make_recording" "$folder/large.csv" "$rows" "$order"
"$build/bench/open_memory" "$folder/large.csv"
