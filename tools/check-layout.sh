#!/usr/bin/env bash
# Checks two rules of the layout against a configured and built Ninja build
# folder:
#  - meter-log, the headless program, compiles no file that includes a
#    QtWidgets or QtGui header (read from the compiler's own dependency
#    records, so a header reached through another header counts too);
#  - no target adds an include folder other than src/ and its own generated
#    headers (tools/check-include-folders.py).
#   tools/check-layout.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: tools/check-layout.sh BUILD_DIR}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$build" && pwd)
status=0

# Every object meter-log is linked from, its own and its libraries'.
objects=$(ninja -C "$build" -t inputs bin/meter-log | grep '\.o$' || true)
[ -n "$objects" ] || { echo "meter-log: no objects found in $build" >&2; exit 1; }
count=0
for object in $objects; do
  deps=$(ninja -C "$build" -t deps "$object")
  if ! grep -q '(VALID)' <<<"$deps"; then
    echo "meter-log: $object has no dependency record (not built?)" >&2
    status=1
    continue
  fi
  count=$((count + 1))
  if grep -E '/(QtWidgets|QtGui)/' <<<"$deps" >/dev/null; then
    echo "meter-log: $object includes $(grep -m1 -E '/(QtWidgets|QtGui)/' <<<"$deps" | tr -d ' ')" >&2
    status=1
  fi
done
echo "meter-log: $count objects, none includes a QtWidgets or QtGui header" >&2

# Include folders: src/ alone, for every object of this build and in every
# CMake file of the tree.
python3 "$source_dir/tools/check-include-folders.py" "$source_dir" "$build" || status=1

if ! "$source_dir/tools/check-sizes.py" --root "$source_dir" --allow "$source_dir/tools/size-allowlist.txt" src >&2; then
  echo "src/: over the size limits (split by concept, or list it with its reason)" >&2
  status=1
else
  echo "src/: no file over 400 lines, no function over 60, but the allow-list" >&2
fi
exit $status
