#!/usr/bin/env bash
# Builds and runs the console benchmark (bench/bench_console.cpp) and prints, for each input shape,
# the time of our conversion divided by the standard library's on the same inputs, all from the
# one run (CPU time; the repetitions of all entries interleaved in random order, and the fastest
# repetition of each taken, which a busy machine disturbs least). Below 1 means ours is faster.
# Usage: bench/console_ratios.sh [repetitions]   (default 10)
set -euo pipefail
cd "$(dirname "$0")/.."
reps=${1:-10}
build=${BENCH_BUILD_DIR:-build-bench}
scripts/setup.sh test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSIMPSON_BENCH=ON -DSIMPSON_TESTS=OFF >/dev/null
cmake --build "$build" --target bench_console >/dev/null
"$build/bench/bench_console" --benchmark_repetitions="$reps" --benchmark_min_time=0.1 \
  --benchmark_enable_random_interleaving=true --benchmark_format=csv 2>/dev/null | awk -F, '
  # Rows: "name/shape",iterations,real,cpu,unit,bytes,items,"label",...; the aggregate rows
  # ("name/shape_mean" and the like) are left out.
  NR > 1 && $1 !~ /_[a-z]+"$/ {
    name = $1; gsub(/"/, "", name)
    split(name, part, "/")
    label = $8; gsub(/"/, "", label)
    if (!((part[1], part[2]) in cpu) || $4 < cpu[part[1], part[2]])
      cpu[part[1], part[2]] = $4
    labels[part[1], part[2]] = label
  }
  # Prints the ratio of ours to the standard one for each shape.
  function pair(title, ours, std,    s) {
    for (s = 0; s < 4; s++)
      printf "%-40s %9.1f %9.1f %7.2f\n", title " (" labels[ours, s] ")", cpu[ours, s], cpu[std, s], cpu[ours, s] / cpu[std, s]
  }
  END {
    printf "%-40s %9s %9s %7s\n", "ours / standard (inputs)", "ours ns", "std ns", "ratio"
    pair("format_fixed6 / to_chars", "BM_Format_format_fixed6", "BM_Format_to_chars")
    pair("read_real, read_int / from_chars", "BM_Read_stream", "BM_Read_from_chars")
  }'
