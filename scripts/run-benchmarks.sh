#!/usr/bin/env bash
# Runs every benchmark of a build once, with the least time per case, so that
# a benchmark's own checks (a reference that disagrees, a job that failed)
# fail the run. A benchmark that reports an error exits 0 by itself: its JSON
# output is read for that.
#   ./scripts/run-benchmarks.sh BUILD_DIR [benchmark options...]
set -euo pipefail
build="${1:?usage: $0 BUILD_DIR [benchmark options...]}"
shift
list="$build/benchmarks.txt"
[ -s "$list" ] || { echo "no benchmarks listed in $list (configure with -DNAND_BENCH=ON)" >&2; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
failed=()
n=0
while read -r exe; do
  [ -n "$exe" ] || continue
  name=$(basename "$exe")
  n=$((n + 1))
  echo "== $name"
  if ! "$exe" --benchmark_min_time=0 --benchmark_out="$out/$name.json" \
      --benchmark_out_format=json "$@"; then
    failed+=("$name (exit status)")
  elif grep -q '"error_occurred": true' "$out/$name.json"; then
    grep -A1 '"error_occurred": true' "$out/$name.json" | grep error_message >&2 || true
    failed+=("$name (a case reported an error)")
  fi
done <"$list"
if [ ${#failed[@]} -gt 0 ]; then
  printf 'benchmark failed: %s\n' "${failed[@]}" >&2
  exit 1
fi
echo "$n benchmarks ran, none reported an error"
