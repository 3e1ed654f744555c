#!/usr/bin/env bash
# The include-folder check on made-up trees: each case is a tree's CMake file
# and one compile command of its build, with whether the check passes and
# what its report names.
#   include_folders_test.sh CHECKER
set -euo pipefail
checker=${1:?usage: include_folders_test.sh CHECKER}
work=$(mktemp -d "${TMPDIR:-/tmp}/include-folders-XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
cases=0

root_call='target_include_directories(meter_base INTERFACE ${PROJECT_SOURCE_DIR}/src)'

# check NAME EXPECTED_STATUS EXPECTED_TEXT CMAKE_LINE OUTPUT FILE FLAGS...
check() {
  local name=$1 expected=$2 text=$3 cmake_line=$4 output=$5 file=$6
  shift 6
  cases=$((cases + 1))
  local tree="$work/$cases"
  mkdir -p "$tree/src" "$tree/tests" "$tree/build"
  printf '%s\n%s\n' "$root_call" "$cmake_line" >"$tree/CMakeLists.txt"
  local flags="${*//@S@/$tree}"
  flags="${flags//@B@/$tree/build}"
  python3 - "$tree/build/compile_commands.json" "$tree/build" "$tree/$file" "$output" "$flags" <<'PY'
import json, sys
path, directory, file, output, flags = sys.argv[1:]
json.dump([{"directory": directory, "file": file,
            "command": f"/usr/bin/c++ {flags} -o {output} -c {file}"}], open(path, "w"))
PY
  local status=0 report
  report=$(python3 "$checker" "$tree" "$tree/build" 2>&1) || status=$?
  if [ "$status" -ne "$expected" ]; then
    echo "FAIL $name: exit $status, wanted $expected; report: $report"
    failures=$((failures + 1))
  elif ! grep -qF -- "$text" <<<"$report"; then
    echo "FAIL $name: the report does not say \"$text\": $report"
    failures=$((failures + 1))
  fi
}

obj=src/link/CMakeFiles/meter_link.dir/serial_link.cpp.o
test_obj=tests/link/CMakeFiles/serial_link_test.dir/serial_link_test.cpp.o
check "src/ and the target's own generated headers" 0 "1 objects" "" \
  "$obj" src/link/serial_link.cpp -I@B@/src/link/meter_link_autogen/include -I@S@/src -isystem /usr/include/qt6
check "a test with tests/ as a second root" 1 "tests/link/serial_link_test.cpp: -I tests" "" \
  "$test_obj" tests/link/serial_link_test.cpp -I@S@/src -I@S@/tests
check "a library exporting its own folder" 1 "src/link/serial_link.cpp: -I src/link" "" \
  "$obj" src/link/serial_link.cpp -I@S@/src -I@S@/src/link
check "another target's generated headers" 1 "-I build/src/console/meter_console_autogen/include" "" \
  "$obj" src/link/serial_link.cpp -I@S@/src -I@B@/src/console/meter_console_autogen/include
check "a project folder as a system folder" 1 "-isystem tests/support" "" \
  "$test_obj" tests/link/serial_link_test.cpp -I@S@/src -isystem @S@/tests/support
check "a relative -I, read from the build folder" 1 "-I tests" "" \
  "$test_obj" tests/link/serial_link_test.cpp -I@S@/src -I../tests
check "a folder added in a CMake file the build did not configure" 1 \
  "CMakeLists.txt:2: target_include_directories(bench_helpers PRIVATE \${CMAKE_CURRENT_SOURCE_DIR})" \
  'target_include_directories(bench_helpers PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})' \
  "$obj" src/link/serial_link.cpp -I@S@/src
check "an include folder property" 1 "INCLUDE_DIRECTORIES" \
  'set_property(TARGET meter_link APPEND PROPERTY INCLUDE_DIRECTORIES ${CMAKE_CURRENT_SOURCE_DIR})' \
  "$obj" src/link/serial_link.cpp -I@S@/src
check "a comment about include_directories()" 0 "1 objects" '# no include_directories() here' \
  "$obj" src/link/serial_link.cpp -I@S@/src

echo "$((cases - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
