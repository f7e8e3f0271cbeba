#!/usr/bin/env bash
# Builds the program and starts it on this console.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh run >&2
cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=Release -DSIMPSON_TESTS=OFF >/dev/null
cmake --build build-run --target simpson >/dev/null
exec build-run/console/simpson
