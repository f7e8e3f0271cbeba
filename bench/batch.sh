#!/usr/bin/env bash
# Times the program against the plain reference (bench/plain.c: scanf, printf, the C library's exp
# and sin, -O2) as whole processes, run alternately with output to a file: a batch of 10^6 passes
# (all five functions, ranges 4.45 to 4.54 wide, 44 or 45 panels each) and a one-pass run for the
# start-up. Checks that the program's output of the batch is byte for byte the one recorded below.
# Usage: bench/batch.sh [batch runs] [one-pass runs]   (default 5 and 300)
set -euo pipefail
cd "$(dirname "$0")/.."
batch_runs=${1:-5}
one_runs=${2:-300}
build=${BATCH_BUILD_DIR:-build-batch}
scripts/setup.sh run

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSIMPSON_TESTS=OFF >/dev/null
cmake --build "$build" --target simpson >/dev/null
tools=$build/batch-tools
mkdir -p "$tools"
cc -O2 -o "$tools/plain" bench/plain.c -lm
cc -O2 -o "$tools/batch_input" bench/batch_input.c
cc -O2 -o "$tools/alternate" bench/alternate.c

"$tools/batch_input" 1000000 >"$tools/batch.txt"
printf '1 0 1\ne\n' >"$tools/one.txt"
# The program's output of that batch; it changes only when a printed value or text changes.
expected=83c1996da6ef4fee7af4ffad0a253e65ddfb2b7c2ef9057124d8a7c229fb230a

echo "== batch of 10^6 passes, $batch_runs runs each"
"$tools/alternate" "$batch_runs" "$tools/batch.txt" "$tools/out.txt" "$tools/plain" "$build/console/simpson"
"$build/console/simpson" <"$tools/batch.txt" >"$tools/out.txt"
got=$(sha256sum <"$tools/out.txt" | cut -d' ' -f1)
if [[ $got == "$expected" ]]; then
  echo "output: byte-identical to the recorded batch output"
else
  echo "output: DIFFERS from the recorded batch output (sha256 $got)"
  status=1
fi

echo "== one pass from start to exit, $one_runs runs each"
"$tools/alternate" "$one_runs" "$tools/one.txt" "$tools/out.txt" "$tools/plain" "$build/console/simpson"
exit ${status:-0}
