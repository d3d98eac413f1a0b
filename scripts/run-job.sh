#!/usr/bin/env bash
# Builds the runner (native, optimised) and runs one whole job on the
# simulated programmer. With no arguments it runs the embedded default job;
# any arguments are passed to the runner (see README.md for its options).
# The build is quiet; when it fails, its diagnostics are shown.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh job
log=$(mktemp)
if ! { cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release &&
       cmake --build build/release --target nandjob; } >"$log" 2>&1; then
  cat "$log" >&2
  rm -f "$log"
  echo "run-job: the runner did not build (diagnostics above)" >&2
  exit 1
fi
rm -f "$log"
exec build/release/tools/nandjob "$@"
