#!/usr/bin/env bash
# The tests that run the integrator's worker threads, built with ThreadSanitizer (build-tsan): the
# integrator's own (every path and thread count against the reference loop, passes side by side,
# the allocation count) and the dialogue's, whose groups of long passes run on the workers.
# Any report of a data race fails the run. JOBS sets the build's parallel jobs (default: all
# processors).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test
build=${BUILD_DIR:-build-tsan}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS=-fsanitize=thread -DCMAKE_CXX_FLAGS=-fsanitize=thread \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread >/dev/null
tests=(simpson_test group_test ahead_test alloc_integration_test dialogue_test)
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target "${tests[@]}"
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
# Function 2 keeps to one thread: its widest ranges are left to the ordinary run.
"$build/tests/integration/simpson_test" --gtest_filter='-*StopsOnlyOnceFinal*'
"$build/tests/integration/group_test"
"$build/tests/integration/ahead_test"
"$build/tests/integration/alloc_integration_test"
"$build/tests/console/dialogue_test"
