#!/usr/bin/env bash
# Runs one benchmark program the way a script would and fails unless it ends with status 0 and
# prints a JSON report that holds results:
#   bash bench/check_exit.sh <program> [more benchmark flags]
# The test command runs it for every program in bench/ (with a short minimum time per run).
set -uo pipefail
if [ $# -lt 1 ]; then
  echo "usage: $0 <program> [flags]" >&2
  exit 2
fi
program="$1"
shift
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
"$program" --benchmark_repetitions=3 --benchmark_format=json "$@" >"$out"
status=$?
if [ "$status" -ne 0 ]; then
  echo "check_exit: $(basename "$program") ended with status $status" >&2
  exit 1
fi
if ! grep -q '"benchmarks": \[' "$out" || ! grep -q '"run_type": "aggregate"' "$out"; then
  echo "check_exit: $(basename "$program") printed no JSON report with repetitions:" >&2
  head -c 2000 "$out" >&2
  exit 1
fi
echo "check_exit: $(basename "$program") ended with status 0"
