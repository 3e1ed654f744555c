#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test through CTest.
#   ./test.sh              the plain suite (build/)
#   ./test.sh --sanitize   the same suite built with ASan + UBSan (build-sanitize/)
set -euo pipefail
cd "$(dirname "$0")"

sanitize=OFF
build=build
for arg in "$@"; do
  case "$arg" in
    --sanitize) sanitize=ON; build=build-sanitize ;;
    -h|--help) sed -n '2,4p' "$0"; exit 0 ;;
    *) echo "unknown option: $arg" >&2; exit 2 ;;
  esac
done

tools/install-deps.sh

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMETER_BUILD_TESTS=ON \
  -DMETER_SANITIZE="$sanitize" -DMETER_WERROR=ON
cmake --build "$build" --parallel "$(nproc)"

if [ "$sanitize" = ON ]; then
  export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_stack_use_after_return=1}"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
  export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/tools/lsan.supp:print_suppressions=0}"
fi
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 600
