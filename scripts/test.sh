#!/usr/bin/env bash
# Builds everything with AddressSanitizer + UndefinedBehaviorSanitizer and runs every test, then
# builds the gateway and the tests of its threads with ThreadSanitizer and runs those against it.
# Installs what it needs first; starts the local backend for the tests labelled "backend".
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

bash scripts/setup.sh

build="${KORVANTA_TEST_BUILD_DIR:-$root/build/test}"
export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/korvanta-ccache}"
# Paths inside the checkout are hashed relative to it, so another clone of the project (a CI
# checkout, a second work tree) reuses what this one compiled.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
jobs="$(nproc)"

cmake -S . -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug -DKORVANTA_SANITIZE=ON -DKORVANTA_WERROR=ON -DKORVANTA_SHARED_LIBS=ON >/dev/null
cmake --build "$build" -j "$jobs"

backend_started=0
tsan_backend_started=0
tsan_build="${KORVANTA_TSAN_BUILD_DIR:-$root/build/tsan}"
cleanup() {
  if [ "$backend_started" = 1 ]; then
    bash "$root/backend/scripts/stop.sh" "$build/backend" >/dev/null 2>&1 || true
  fi
  if [ "$tsan_backend_started" = 1 ]; then
    bash "$root/backend/scripts/stop.sh" "$tsan_build/backend" >/dev/null 2>&1 || true
  fi
}
trap cleanup EXIT
if [ -f backend/scripts/start.sh ]; then
  # shellcheck source=../backend/scripts/common.sh
  . "$root/backend/scripts/common.sh"
  # The tests' own backend listens on a free loopback port (unless KORVANTA_PORT names one), so
  # the tests run beside the run command's backend on the usual port and beside another test
  # run with its own build folder. The tests learn the address from backend.env.
  # start_backend <statedir> <builddir>: on KORVANTA_PORT, else on a free port (tried thrice).
  start_backend() {
    local chosen_port="${KORVANTA_PORT:-}" attempts=1 attempt port
    [ -z "$chosen_port" ] && attempts=3
    for attempt in $(seq 1 "$attempts"); do
      port="${chosen_port:-$(korvanta_free_port 127.0.0.1)}"
      if KORVANTA_PORT="$port" bash "$root/backend/scripts/start.sh" "$1" "$2"; then
        return 0
      fi
      bash "$root/backend/scripts/stop.sh" "$1" >/dev/null 2>&1 || true
      [ "$attempt" = "$attempts" ] && break
      echo "test.sh: trying the backend again on another port" >&2
    done
    echo "test.sh: the local backend did not start" >&2
    return 1
  }
  # From here on the folder's backend is ours to stop, whatever part of it comes up.
  backend_started=1
  start_backend "$build/backend" "$build" || exit 1
  # Tests labelled "backend" read where the gateway listens from here; with the flag set, a
  # missing backend fails them instead of skipping them.
  export KORVANTA_BACKEND_ENV="$build/backend/backend.env"
  export KORVANTA_BACKEND_REQUIRED=1
fi

status=0
(cd "$build" && ctest --output-on-failure -j "$jobs" --timeout 600) || status=$?

# The gateway and the tests of its threads again, built with ThreadSanitizer (a build folder of
# its own; only those targets), against a backend whose gateway is that build. A report fails the
# run: the gateway stops at its first one (its log is searched as well), a test program exits
# non-zero after one.
if [ -f backend/scripts/start.sh ]; then
  bash "$root/backend/scripts/stop.sh" "$build/backend" >/dev/null 2>&1 || true
  backend_started=0
  tsan_targets=(korvanta_gateway test_gateway_units test_backend_gateway test_backend_realtime)
  cmake -S . -B "$tsan_build" -G Ninja \
    -DCMAKE_BUILD_TYPE=Debug -DKORVANTA_TSAN=ON -DKORVANTA_WERROR=ON >/dev/null
  cmake --build "$tsan_build" -j "$jobs" --target "${tsan_targets[@]}"
  tsan_supp="$root/cmake/tsan.supp"
  # start.sh starts the gateway with this environment.
  export TSAN_OPTIONS="suppressions=$tsan_supp halt_on_error=1 exitcode=66 second_deadlock_stack=1"
  tsan_backend_started=1
  start_backend "$tsan_build/backend" "$tsan_build" || exit 1
  export KORVANTA_BACKEND_ENV="$tsan_build/backend/backend.env"
  tsan_log="$tsan_build/backend/gateway.log"
  tsan_log_start="$(wc -c <"$tsan_log")"
  # The load test measures speed, not threads: a ThreadSanitizer build is several times slower.
  # One program at a time: each is slowed by the others far more than in the plain run.
  (cd "$tsan_build" && GTEST_FILTER='-RealtimeTest.EveryMessageReachesEverySignedInViewerInTime' \
    ctest --output-on-failure -j 1 --timeout 900 \
      -R '^(test_gateway_units|test_backend_gateway|test_backend_realtime)$') || status=$?
  if ! bash "$root/backend/scripts/status.sh" "$tsan_build/backend" >/dev/null 2>&1; then
    echo "test.sh: the ThreadSanitizer gateway is no longer running" >&2
    status=1
  fi
  if tail -c "+$((tsan_log_start + 1))" "$tsan_log" | grep -q "WARNING: ThreadSanitizer"; then
    echo "test.sh: ThreadSanitizer reported in the gateway ($tsan_log):" >&2
    tail -c "+$((tsan_log_start + 1))" "$tsan_log" | grep -A 30 "WARNING: ThreadSanitizer" | head -n 80 >&2
    status=1
  fi
fi

# The other code that hands work to threads, in the same ThreadSanitizer build: the box store
# (its stores and the parallel check of a large file) and the animated backdrop (a drift step
# painted on a pool thread). Only those tests; a report fails the program.
tsan_unit_targets=(test_platform_boxes box_lock_holder test_app_shared_widgets)
cmake -S . -B "$tsan_build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug -DKORVANTA_TSAN=ON -DKORVANTA_WERROR=ON >/dev/null
cmake --build "$tsan_build" -j "$jobs" --target "${tsan_unit_targets[@]}" || status=1
(cd "$tsan_build" && GTEST_FILTER='BoxStoreTest.*:BoxLoadingTest.*:AnimatedRuBackgroundTest.*' \
  ctest --output-on-failure -j 2 --timeout 900 -R '^(test_platform_boxes|test_app_shared_widgets)$') || status=$?
exit "$status"
