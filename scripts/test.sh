#!/usr/bin/env bash
# Builds everything and runs every test except the long sweeps (ctest label "long").
# Extra arguments go to CMake's configure step, e.g. -DSIMPSON_SANITIZE=ON with BUILD_DIR=build-asan.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cmake --build "$build" -j "$(nproc)"
ctest --test-dir "$build" -LE long --output-on-failure -j "$(nproc)"
