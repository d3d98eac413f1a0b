#!/usr/bin/env bash
# Builds the runner (native, optimised) and runs one whole job on the
# simulated programmer. With no arguments it runs the embedded default job;
# any arguments are passed to the runner (see README.md for its options).
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v cmake >/dev/null || ! command -v ninja >/dev/null; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq || true
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq cmake ninja-build g++ googletest
fi
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release --target nandjob >/dev/null
exec build/release/tools/nandjob "$@"
