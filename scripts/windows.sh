#!/usr/bin/env bash
# Cross-compiles the program for 64-bit and 32-bit Windows consoles with MinGW-w64 (build-win64,
# build-win32: console/simpson.exe, static, importing only the system's own DLLs), checks their
# machine code (the imports; SSE2, not x87, in the 32-bit one), and runs the 64-bit program under
# Wine against the Linux build: the same bytes and exit status on files and pipes, and the same
# digest of every computation. The 32-bit program is built and checked but not run: Wine's 64-bit
# loader runs only 64-bit Windows code.
# Usage: scripts/windows.sh [build]   (build: only make the two executables)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh windows

for target in x86_64 i686; do
  dir=build-win64
  [[ $target == i686 ]] && dir=build-win32
  cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="cmake/mingw-$target.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DSIMPSON_DIGEST=ON >/dev/null
  cmake --build "$dir" --target simpson portable_digest >/dev/null
  echo "built $dir/console/simpson.exe"
done
[[ ${1:-} == build ]] && exit 0

echo "== machine code of the Windows executables"
ctest --test-dir build-win64 --output-on-failure
ctest --test-dir build-win32 --output-on-failure

echo "== the 64-bit Windows program under Wine"
cmake -S . -B build-wine -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSIMPSON_WINDOWS_BUILD="$PWD/build-win64" >/dev/null
cmake --build build-wine --target e2e_wine_test e2e_wine_files_test >/dev/null
ctest --test-dir build-wine -L wine --output-on-failure -j 2
