#!/usr/bin/env bash
# Installs what is missing, builds the console and starts it on its built-in
# simulated meters (three meters at addresses 1, 2 and 3 on COM1).
set -euo pipefail
cd "$(dirname "$0")"

tools/install-deps.sh

build=build
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --parallel "$(nproc)" --target meter-console

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found. Start the console in a virtual one with:" >&2
  echo "  xvfb-run -a ./run.sh" >&2
  echo "or set QT_QPA_PLATFORM=offscreen to run it without a window." >&2
  exit 1
fi
exec "$build/bin/meter-console" --simulate "$@"
