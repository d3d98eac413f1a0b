#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, every library instrumented) in build/fuzz,
# writes their seeds, and runs them:
#   ./scripts/fuzz.sh            each target over a fixed number of inputs (CI)
#   ./scripts/fuzz.sh SECONDS    each target for SECONDS (logs in
#                                build/fuzz/NAME.log)
# FUZZ_JOBS (default: every processor) builds with that many jobs and runs
# that many targets at once. The new inputs a run finds go to
# build/fuzz/fuzz/corpus/NAME and are read again by the next run; an input
# that fails is kept as build/fuzz/fuzz/crashes/NAME-*.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${FUZZ_JOBS:-$(nproc)}
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DNAND_FUZZ=ON \
  -DCMAKE_CXX_FLAGS=-Werror -DCMAKE_C_FLAGS=-Werror >/dev/null
cmake --build build/fuzz --target fuzz -j "$jobs"
if [ $# -eq 0 ]; then
  exec ctest --test-dir build/fuzz -L fuzz --output-on-failure --no-tests=error -j "$jobs"
fi
case "$1" in
  '' | *[!0-9]*) echo "usage: $0 [SECONDS]" >&2; exit 2 ;;
esac
seconds=$1
dir=build/fuzz/fuzz
mkdir -p "$dir/crashes"
status=0
running=0
for exe in "$dir"/fuzz_*; do
  [ -x "$exe" ] && [ -f "$exe" ] || continue
  name=${exe##*/fuzz_}
  mkdir -p "$dir/corpus/$name"
  echo "fuzzing $name for $seconds s (log: build/fuzz/$name.log)"
  "$exe" -max_total_time="$seconds" -timeout=30 -artifact_prefix="$dir/crashes/$name-" \
    "$dir/corpus/$name" "$dir/seeds/$name" >"build/fuzz/$name.log" 2>&1 &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done
if [ $status -eq 0 ]; then
  echo "no target failed"
else
  echo "a target failed: see build/fuzz/*.log and $dir/crashes/" >&2
fi
exit $status
