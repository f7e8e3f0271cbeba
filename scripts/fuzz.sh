#!/usr/bin/env bash
# Builds the fuzz target of the input stream, the readers and the dialogue with clang (AddressSanitizer
# and UndefinedBehaviorSanitizer on) in its own build folder, and runs it for a fixed time.
# Usage: scripts/fuzz.sh [seconds]   (default 60). Fails on any crash, hang, out-of-memory or leak.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=${FUZZ_BUILD_DIR:-build-fuzz}
scripts/setup.sh ci

cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSIMPSON_FUZZ=ON -DSIMPSON_SANITIZE=ON >/dev/null
cmake --build "$build" --target fuzz_readers

# A fresh corpus each run, seeded with a few answers in the dialogue's forms; the first byte picks
# terminal or file and what is checked, the second how many trailing bytes steer the run.
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
i=0
for head in '\x00' '\x01' '\x02' '\x03' '\x04' '\x05' '\x84' '\x85'; do
  for text in '2 0 1\ne\n' '3.5\r\n1\r\n-\n.5e-3\n' '1e309 -0 1e-400 +-5 0x1p3\n' '1\n\x1a2\n' \
              '00000000000000000000000000000000000000000000000000000000000000000000000001.5e+\n' \
              '1 0 1\n3 -2 2.5\n2 0 1\n4 .5 1e1\n5 0 1\ne\n'; do
    printf "${head}\x00${text}" >"$corpus/seed$i"
    i=$((i + 1))
  done
done

# Crash files go to the build folder, not the work tree.
"$build/tests/fuzz/fuzz_readers" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -max_len=12000 -print_final_stats=1 -artifact_prefix="$build/" "$corpus"
