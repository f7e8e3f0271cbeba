#!/usr/bin/env bash
# Times the program's long pass of function 4 (0 to 1e7: 10^8 panels, output to a file) with its
# stack at eight positions: address randomisation off (setarch -R) and the environment padded by
# 0, 16, .., 112 bytes, which moves the initial stack by as much (the program reads no
# environment), so that every 16-byte position in a 64-byte line comes twice. Prints each
# position's fastest and median user time over the runs, the positions taking turns; a second
# program, if given, takes turns with the first at each position (a build before and after a
# change). On a machine of several cores pin it: taskset -c 3 bench/stack_offsets.sh.
# Usage: bench/stack_offsets.sh [runs] [program [other program]]   (default 5 and a Release build)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
build=${STACK_BUILD_DIR:-build-release}
if (($# < 2)); then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSIMPSON_TESTS=OFF >/dev/null
  cmake --build "$build" --target simpson -j 8 >/dev/null
fi
programs=("${2:-$build/console/simpson}")
[[ $# -ge 3 ]] && programs+=("$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '4 0 10000000\ne\n' >"$work/in.txt"

TIMEFORMAT=%3U
for ((run = 0; run < runs; run++)); do
  for pad in 0 16 32 48 64 80 96 112; do
    filler=$(printf "%${pad}s" '' | tr ' ' x)
    for p in "${!programs[@]}"; do
      t=$({ time env -i "PAD=$filler" setarch -R "${programs[p]}" <"$work/in.txt" >"$work/out.txt"; } 2>&1)
      echo "$p $pad $t" >>"$work/times"
    done
  done
done
echo "program  padding  fastest s  median s   (${runs} runs; 0 = ${programs[0]}${programs[1]:+, 1 = ${programs[1]}})"
sort -k1,1n -k2,2n -k3,3n "$work/times" | awk '
  # Prints the fastest and median of one program and padding from its sorted times.
  function flush() { if (n) printf "%7d  %7d  %9.3f  %8.3f\n", prog, pad, t[1], (n % 2 ? t[(n + 1) / 2] : (t[n / 2] + t[n / 2 + 1]) / 2) }
  $1 != prog || $2 != pad { flush(); prog = $1; pad = $2; n = 0 }
  { t[++n] = $3 }
  END { flush() }'
