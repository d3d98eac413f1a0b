#!/usr/bin/env bash
# Installs what is missing, then builds and tests:
#   build/native  GCC, AddressSanitizer and UndefinedBehaviorSanitizer, with
#                 the benchmarks; every test
#   build/ppc     the 32-bit big-endian PowerPC cross build; every test under
#                 QEMU user mode
#   build/clang   clang, optimised, with the benchmarks; every test, then every
#                 benchmark once (its own checks must hold)
#   build/fuzz    the fuzz targets (clang), each over a fixed number of inputs
# Every build has warnings as errors.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

jobs=$(nproc)
werror=(-DCMAKE_CXX_FLAGS=-Werror -DCMAKE_C_FLAGS=-Werror)
build() {  # build DIR CMAKE_ARGS...
  local dir=$1
  shift
  echo "=== build $dir"
  cmake -S . -B "$dir" -G Ninja "${werror[@]}" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}
tests() {  # tests DIR
  echo "=== tests $1"
  ctest --test-dir "$1" --output-on-failure --no-tests=error -j "$jobs"
}

build build/native -DNAND_SANITIZE=ON -DNAND_BENCH=ON
tests build/native
build build/ppc -DCMAKE_TOOLCHAIN_FILE=cmake/ppc-linux-gnu.cmake
tests build/ppc
CC=clang CXX=clang++ build build/clang -DNAND_BENCH=ON
tests build/clang
echo "=== benchmarks build/clang"
./scripts/run-benchmarks.sh build/clang
echo "=== fuzz build/fuzz"
./scripts/fuzz.sh
echo "all tests passed in every build; every benchmark and fuzz target ran"
