#!/usr/bin/env bash
# Checks two rules of the layout against a configured and built Ninja build
# folder:
#  - meter-log, the headless program, compiles no file that includes a
#    QtWidgets or QtGui header (read from the compiler's own dependency
#    records, so a header reached through another header counts too);
#  - no object of src/ is compiled with an include folder of the project
#    other than src/ itself and the build's generated files.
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

# Include folders of src/'s objects: -I paths inside the project.
commands="$build/compile_commands.json"
[ -f "$commands" ] || { echo "no $commands" >&2; exit 1; }
bad=$(python3 - "$commands" "$source_dir" "$build" <<'PY'
import json, shlex, sys
commands, source, build = sys.argv[1:]
bad = set()
for entry in json.load(open(commands)):
    if not entry["file"].startswith(source + "/src/"):
        continue
    args = shlex.split(entry["command"])
    for i, a in enumerate(args):
        path = a[2:] if a.startswith("-I") and len(a) > 2 else (args[i + 1] if a == "-I" else None)
        if path is None:
            continue
        if path == source + "/src" or path.startswith(build + "/"):
            continue
        if path.startswith(source + "/") or path == source:
            bad.add(f"{entry['file'][len(source) + 1:]}: -I{path[len(source) + 1:]}")
print("\n".join(sorted(bad)))
PY
)
if [ -n "$bad" ]; then
  echo "include folders other than src/:" >&2
  echo "$bad" >&2
  status=1
else
  echo "src/: every include folder of the project is src/ or generated" >&2
fi

if ! "$source_dir/tools/check-sizes.py" --root "$source_dir" --allow "$source_dir/tools/size-allowlist.txt" src >&2; then
  echo "src/: over the size limits (split by concept, or list it with its reason)" >&2
  status=1
else
  echo "src/: no file over 400 lines, no function over 60, but the allow-list" >&2
fi
exit $status
