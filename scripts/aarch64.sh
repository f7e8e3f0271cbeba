#!/usr/bin/env bash
# Cross-compiles the program and the portability digest for 64-bit ARM (aarch64) Linux with
# Debian's cross compiler (build-aarch64), failing on any compiler warning, and runs the
# end-to-end cases on files, pipes and terminals against that program under qemu's user-mode
# emulation, with their own expected bytes (build-e2e-aarch64: ctest -L aarch64). Its digest
# against the x86 builds' is scripts/check-portable.sh's.
# Usage: scripts/aarch64.sh [build]   (build: only make the aarch64 program)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh aarch64

cmake -S . -B build-aarch64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
  -DCMAKE_BUILD_TYPE=Release -DSIMPSON_TESTS=OFF -DSIMPSON_DIGEST=ON >/dev/null
# Every file compiled afresh, so that each warning shows.
if ! log=$(cmake --build build-aarch64 --clean-first 2>&1); then
  echo "$log"
  exit 1
fi
if grep -q 'warning:' <<<"$log"; then
  grep -A 3 'warning:' <<<"$log"
  echo "FAILED: the aarch64 build has warnings"
  exit 1
fi
echo "built build-aarch64/console/simpson, no warning"
[[ ${1:-} == build ]] && exit 0

echo "== the aarch64 program under qemu-aarch64"
cmake -S . -B build-e2e-aarch64 -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSIMPSON_AARCH64_BUILD="$PWD/build-aarch64" >/dev/null
cmake --build build-e2e-aarch64 --target e2e_aarch64_test >/dev/null
ctest --test-dir build-e2e-aarch64 -L aarch64 --output-on-failure --no-tests=error -j 4
