#!/usr/bin/env bash
# Installs from Debian's packages whatever the build and the tests need and the machine lacks.
# Usage: scripts/setup.sh [run|test|ci]   (run: build tools only; test: + test libraries;
# ci: + the fuzzer runtime and the 32-bit and Windows cross compilers)
set -euo pipefail

what=${1:-test}
packages=(cmake g++ ninja-build)
if [[ $what != run ]]; then
  # GoogleTest and Google Benchmark; MPFR is the exact reference of the exp and sin tests.
  packages+=(libgtest-dev libbenchmark-dev libmpfr-dev libgmp-dev)
fi
if [[ $what == ci ]]; then
  # clang with its libFuzzer runtime for the fuzz target.
  packages+=(clang libclang-rt-14-dev)
  # 32-bit x86 and Windows builds for the portability check.
  packages+=(g++-multilib qemu-user g++-mingw-w64-i686)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
fi
