#!/usr/bin/env bash
# Builds the program and the portability digest as 64-bit (gcc -O2, clang with the host's FMA and
# vector units), 32-bit x86 (gcc -O0, SSE2) and 64-bit ARM (aarch64, gcc -O2), and checks that all
# of them compute the same bits and write the same bytes, and runs the checks of the machine code
# each build has (in the 32-bit one: no x87 arithmetic). scripts/windows.sh does the same for the
# Windows programs.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh ci

session=$(mktemp)
trap 'rm -f "$session"' EXIT
printf '%s\n' '1 0 1' '2 -1 1' '3 0 1.2' '4 0 3.141592653589793' '5 -10 10' '1 -720 -719' \
  '4 1e6 1000010' '5 -40 40' '1 -700 -699.5' '4 -31.4 31.4' '3.5 1' '2 1e15 1.000000000001e15' \
  '4 1e22 1.0000000000000001e22' '7 0 1' 'e' >"$session"

# name|how to run its binaries|configure flags. The 32-bit and the ARM binaries run under qemu's
# user-mode emulation, since a kernel need not run 32-bit programs itself.
configs=(
  "m64-gcc-O2||-DCMAKE_BUILD_TYPE=Release"
  "i686-gcc-O0|qemu-i386 -L /usr/i686-linux-gnu|-DCMAKE_BUILD_TYPE=Debug -DCMAKE_TOOLCHAIN_FILE=cmake/i686-linux-gnu.cmake"
  "m64-clang-native||-DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS=-march=native"
  "aarch64-gcc-O2|qemu-aarch64 -L /usr/aarch64-linux-gnu|-DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake"
)
reference=""
status=0
for config in "${configs[@]}"; do
  IFS='|' read -r name runner flags <<<"$config"
  dir=build-portable-$name
  # shellcheck disable=SC2086
  cmake -S . -B "$dir" -G Ninja -DSIMPSON_TESTS=OFF -DSIMPSON_DIGEST=ON $flags >/dev/null
  cmake --build "$dir" --target simpson portable_digest >/dev/null
  # The checks of the machine code a build has (in the 32-bit x86 one: no x87 arithmetic).
  ctest --test-dir "$dir" --output-on-failure --no-tests=ignore >/dev/null ||
    { ctest --test-dir "$dir" --output-on-failure; exit 1; }
  # shellcheck disable=SC2086
  result=$($runner "$dir/portable_digest"; $runner "$dir/console/simpson" <"$session" | sha256sum)
  echo "== $name"
  echo "$result"
  if [[ -z $reference ]]; then
    reference=$result
  elif [[ $result != "$reference" ]]; then
    echo "MISMATCH: $name differs from ${configs[0]%%|*}"
    status=1
  fi
done

exit $status
