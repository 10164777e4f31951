#!/usr/bin/env bash
# Builds Release, runs every benchmark and the measurements of the real program and the gateway,
# and prints one table: row, figure, ratio to its floor or peer, goal, met or not.
# Installs what it needs first, like the other two commands.
#
# Ratios are taken within one run (both sides measured side by side on the same machine), each row
# repeated KORVANTA_BENCH_REPETITIONS times (default 5) to give a range. Results stay in
# build/release/bench-results/<time>/ (the benchmark programs' JSON and text, measurements.tsv).
#   KORVANTA_BENCH_ONLY=benchmarks|program|gateway   runs one group only
#   KORVANTA_BENCH_JOBS                               build jobs (default: every core)
#   KORVANTA_BENCH_REST_REPETITIONS                   runs of the program at rest (default 2; each
#                                                     rests 30 s on the sign-in page and on each tab)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

bash scripts/setup.sh

build="${KORVANTA_BENCH_BUILD_DIR:-$root/build/release}"
export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/korvanta-ccache}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
reps="${KORVANTA_BENCH_REPETITIONS:-5}"
only="${KORVANTA_BENCH_ONLY:-}"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DKORVANTA_BUILD_TESTS=OFF -DKORVANTA_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j "${KORVANTA_BENCH_JOBS:-$(nproc)}"

out="$build/bench-results/$(date +%Y%m%d-%H%M%S)"
mkdir -p "$out"
export KORVANTA_BENCH_MEASUREMENTS="$out/measurements.tsv"
: >"$KORVANTA_BENCH_MEASUREMENTS"

wants() { [ -z "$only" ] || [ "$only" = "$1" ]; }

if wants benchmarks; then
  for program in "$build"/bin/bench_*; do
    [ -x "$program" ] || continue
    name="$(basename "$program")"
    echo "bench: $name" >&2
    QT_QPA_PLATFORM=offscreen "$program" --benchmark_repetitions="$reps" \
      --benchmark_out="$out/$name.json" --benchmark_out_format=json >"$out/$name.txt" 2>&1 \
      || echo "bench: $name failed (see $out/$name.txt)" >&2
  done
fi

# The real program and the gateway run against a local backend of their own, on a free port.
backend_started=0
cleanup() {
  if [ "$backend_started" = 1 ]; then
    bash "$root/backend/scripts/stop.sh" "$build/bench-backend" >/dev/null 2>&1 || true
  fi
}
trap cleanup EXIT
if wants program || wants gateway; then
  # shellcheck source=../backend/scripts/common.sh
  . "$root/backend/scripts/common.sh"
  backend_started=1
  KORVANTA_PORT="$(korvanta_free_port 127.0.0.1)" \
    bash "$root/backend/scripts/start.sh" "$build/bench-backend" "$build" >"$out/backend-start.txt" 2>&1
fi

if wants program; then
  for script in bench/startup/startup.sh bench/idle/program_at_rest.sh; do
    script_reps="$reps"
    [ "$script" = bench/idle/program_at_rest.sh ] && script_reps="${KORVANTA_BENCH_REST_REPETITIONS:-2}"
    echo "bench: $script" >&2
    bash "$script" "$build" "$build/bench-backend" "$script_reps" >"$out/$(basename "$script" .sh).txt" 2>&1 \
      || echo "bench: $script failed (see $out/$(basename "$script" .sh).txt)" >&2
  done
fi

if wants gateway; then
  runs="${KORVANTA_BENCH_GATEWAY_RUNS:-2}"
  for run in $(seq 1 "$runs"); do
    echo "bench: gateway against direct SQL, run $run of $runs" >&2
    bash bench/backend/rest_load.sh "$build/bench-backend" "$build" 200 10 2 4 8 >>"$out/rest_load.txt" 2>&1 \
      || echo "bench: rest_load.sh failed (see $out/rest_load.txt)" >&2
  done
  for run in $(seq 1 "$reps"); do
    echo "bench: plain reads under other clients' load, run $run of $reps" >&2
    python3 bench/backend/reads_under_load.py "$build/bench-backend" >>"$out/reads_under_load.txt" 2>&1 \
      || echo "bench: reads_under_load.py failed (see $out/reads_under_load.txt)" >&2
  done
fi

echo
python3 bench/report.py "$out"
echo
echo "Results: $out"
