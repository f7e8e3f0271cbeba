#!/usr/bin/env bash
# Cross-compiles the program for 64-bit and 32-bit Windows consoles with MinGW-w64 (build-win64,
# build-win32: console/simpson.exe, static, importing only the system's own DLLs), checks their
# machine code (the imports; SSE2, not x87, in the 32-bit one), and runs each under Wine against
# the Linux build: the same bytes and exit status on files and pipes, and the same digest of every
# computation. The 64-bit program runs under the host's wine64 (build-wine), the 32-bit one under
# the 32-bit Wine of a private i386 Debian tree (build-wine32; scripts/wine32.sh), made in a
# temporary folder for this run and removed at its end.
# Usage: scripts/windows.sh [build|64]   (build: only make the two executables; 64: leave out the
# 32-bit program's run and its tree)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh windows

for target in x86_64 i686; do
  dir=build-win64
  [[ $target == i686 ]] && dir=build-win32
  cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="cmake/mingw-$target.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DSIMPSON_DIGEST=ON >/dev/null
  cmake --build "$dir" --target simpson portable_digest start_without_stdout >/dev/null
  echo "built $dir/console/simpson.exe"
done
[[ ${1:-} == build ]] && exit 0

echo "== machine code of the Windows executables"
ctest --test-dir build-win64 --output-on-failure
ctest --test-dir build-win32 --output-on-failure

# Runs the Wine suite in the host build folder BUILD against the Windows build folder WINDOWS; the
# rest are cmake flags, naming the Wine to use.
wine_suite() {
  local build=$1 windows=$2
  shift 2
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSIMPSON_WINDOWS_BUILD="$PWD/$windows" "$@" >/dev/null
  cmake --build "$build" --target e2e_wine_test e2e_wine_files_test >/dev/null
  ctest --test-dir "$build" -L wine --output-on-failure --no-tests=error -j 2
}

echo "== the 64-bit Windows program under Wine"
wine_suite build-wine build-win64
[[ ${1:-} == 64 ]] && exit 0

echo "== the 32-bit Windows program under 32-bit Wine"
# The tree is removed however the run ends; it shares this folder (the programs, the prefix) with
# the host.
tree_dir=$(mktemp -d)
trap 'scripts/wine32.sh remove "$tree_dir/wine32"; rmdir "$tree_dir"' EXIT
trap 'exit 130' INT TERM HUP
started=$SECONDS
scripts/wine32.sh make "$tree_dir/wine32" "$PWD"
echo "made the i386 tree in $((SECONDS - started)) s"
wine_suite build-wine32 build-win32 -DSIMPSON_WINE="$tree_dir/wine32/bin/wine" \
  -DSIMPSON_WINESERVER="$tree_dir/wine32/bin/wineserver"
