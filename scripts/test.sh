#!/usr/bin/env bash
# Installs what is missing, builds both builds (native with sanitizers, and
# the 32-bit big-endian PowerPC cross build run under QEMU) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

need=()
command -v cmake >/dev/null || need+=(cmake)
command -v ninja >/dev/null || need+=(ninja-build)
command -v g++ >/dev/null || need+=(g++)
command -v powerpc-linux-gnu-g++ >/dev/null || need+=(g++-powerpc-linux-gnu)
command -v qemu-ppc >/dev/null || need+=(qemu-user)
[ -d /usr/src/googletest ] || need+=(googletest)
[ -e /usr/include/fec.h ] || need+=(libfec-dev)
[ -e /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
if [ ${#need[@]} -gt 0 ]; then
  echo "installing: ${need[*]}"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq || true
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}"
fi

jobs=$(nproc)
cmake -S . -B build/native -G Ninja -DNAND_SANITIZE=ON -DNAND_BENCH=ON
cmake --build build/native -j "$jobs"
cmake -S . -B build/ppc -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/ppc-linux-gnu.cmake
cmake --build build/ppc -j "$jobs"

(cd build/native && ctest --output-on-failure -j "$jobs")
(cd build/ppc && ctest --output-on-failure -j "$jobs")
echo "all tests passed in both builds"
