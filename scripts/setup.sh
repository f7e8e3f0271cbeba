#!/usr/bin/env bash
# Installs from Debian's packages whatever the build and the tests need and the machine lacks.
# Usage: scripts/setup.sh [run|test|windows|aarch64|ci]   (run: build tools only; test: + test
# libraries and man; windows: + the Windows cross compilers, Wine and debootstrap; aarch64: + the
# ARM64 cross compiler and qemu; ci: all of that, the fuzzer runtime and the 32-bit x86 tools)
set -euo pipefail

what=${1:-test}
packages=(cmake g++ ninja-build)
# libedit for line editing at a terminal: its static archive and those of libbsd and libmd,
# which it needs (the program answers its terminal-database calls itself).
packages+=(libedit-dev libbsd-dev libmd-dev)
wine=()
if [[ $what != run ]]; then
  # GoogleTest and Google Benchmark; MPFR is the exact reference of the exp and sin tests; man
  # renders the manual page in the install test; dpkg-dev gives the Debian package its depends.
  packages+=(libgtest-dev libbenchmark-dev libmpfr-dev libgmp-dev man-db dpkg-dev)
  # SLEEF: bench_vector's anchor beside glibc's vector forms; benchmarks only, never the program.
  packages+=(libsleef-dev)
fi
if [[ $what == windows || $what == ci ]]; then
  # MinGW-w64 for 32- and 64-bit Windows, and Wine's 64-bit loader to run the 64-bit program.
  packages+=(g++-mingw-w64-i686 g++-mingw-w64-x86-64)
  wine=(wine wine64)
  # debootstrap makes the private i386 tree that the 32-bit Wine runs in (scripts/wine32.sh): on
  # the host itself go no 32-bit packages.
  packages+=(debootstrap)
fi
if [[ $what == aarch64 || $what == ci ]]; then
  # The ARM64 Linux cross compiler, and qemu's user-mode emulation to run its programs.
  packages+=(g++-aarch64-linux-gnu qemu-user)
fi
if [[ $what == ci ]]; then
  # clang with its libFuzzer runtime for the fuzz target.
  packages+=(clang libclang-rt-14-dev)
  # 32-bit x86 Linux builds for the portability check (qemu-user, above, runs them): the cross
  # compiler, since g++-multilib conflicts with every cross compiler, the ARM64 one too.
  packages+=(g++-i686-linux-gnu)
fi

# Prints the packages of the list that are not installed.
missing_of() {
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
  done
}
mapfile -t missing < <(missing_of "${packages[@]}")
mapfile -t missing_wine < <(missing_of "${wine[@]}")
if ((${#missing[@]} + ${#missing_wine[@]})); then
  echo "installing: ${missing[*]} ${missing_wine[*]}"
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  if ((${#missing[@]})); then
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
  fi
  if ((${#missing_wine[@]})); then
    # Never wine32 (which wine64 recommends): it would bring 32-bit builds of many system
    # libraries.
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq \
      "${missing_wine[@]}" wine32- >/dev/null
  fi
fi
