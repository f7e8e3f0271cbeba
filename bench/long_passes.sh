#!/usr/bin/env bash
# Eight long passes of function 4 (10^7 panels each) from one file, run by the program on one core
# (taskset -c 0) and on eight (taskset -c 0-7), alternately, several times; prints the wall times
# and the ratio of the medians (one core's over eight's). The two outputs must be the same bytes,
# and each result the one the program gives for that pass alone.
# Usage: bench/long_passes.sh [runs] [cores]   (defaults 3 and 0-7; needs those processors)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
many=${2:-0-7}
build=${BUILD_DIR:-build-bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSIMPSON_BENCH=ON >/dev/null
cmake --build "$build" --target simpson >/dev/null
prog="$build/console/simpson"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for i in 0 1 2 3 4 5 6 7; do
  echo "4 0.$((i + 1))23 1000000.$((i + 1))23"
done >"$work/passes"
echo e >>"$work/input"
cat "$work/passes" "$work/input" >"$work/in"

# Each pass alone: its result line as the grouped run must show it.
while read -r pass; do
  printf '%s\ne\n' "$pass" | "$prog" | grep -o 'Integral=[^I]*'
done <"$work/passes" >"$work/alone"

seconds() { date +%s.%N; }
one=()
all=()
for ((r = 0; r < runs; r++)); do
  t0=$(seconds)
  taskset -c 0 "$prog" <"$work/in" >"$work/out1"
  t1=$(seconds)
  taskset -c "$many" "$prog" <"$work/in" >"$work/outN"
  t2=$(seconds)
  one+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }')")
  all+=("$(awk -v a="$t1" -v b="$t2" 'BEGIN { printf "%.3f", b - a }')")
  cmp -s "$work/out1" "$work/outN" || { echo "the outputs differ" >&2; exit 1; }
  grep -o 'Integral=[^I]*' "$work/outN" | cmp -s - "$work/alone" ||
    { echo "a result differs from its pass alone" >&2; exit 1; }
done

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
m1=$(median "${one[@]}")
mN=$(median "${all[@]}")
echo "one core (taskset -c 0):  ${one[*]} s, median $m1"
echo "cores $many:             ${all[*]} s, median $mN"
awk -v a="$m1" -v b="$mN" 'BEGIN { printf "ratio: %.2f\n", a / b }'
