#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each one
# for SECONDS (default 60), one after the other, starting from the seed corpora
# in fuzz/corpus/<target>/. A crash, a sanitizer report, a broken invariant, a
# leak or a time-out fails the script; the input that caused it is kept in
# build-fuzz/findings/<target>/ (reproduce: build-fuzz/fuzz/<target> FILE).
#   fuzz/run.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh

seconds="${1:-60}"
build=build-fuzz

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DMETER_BUILD_FUZZ=ON -DMETER_BUILD_CONSOLE=OFF -DMETER_BUILD_TESTS=OFF
cmake --build "$build" --parallel "$(nproc)" --target reply_stream_fuzzer text_helpers_fuzzer reading_fuzzer csv_reader_fuzzer

export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
for target in reply_stream_fuzzer text_helpers_fuzzer reading_fuzzer csv_reader_fuzzer; do
  # New inputs go to the build's own corpus; the committed seeds stay as they are.
  corpus="$build/corpus/$target"
  findings="$build/findings/$target"
  mkdir -p "$corpus" "$findings"
  echo "== $target: ${seconds}s"
  "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$findings/" "$corpus" "fuzz/corpus/$target"
done
