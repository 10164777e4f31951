#!/usr/bin/env bash
# Builds everything with AddressSanitizer + UndefinedBehaviorSanitizer and runs every test.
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
  -DCMAKE_BUILD_TYPE=Debug -DKORVANTA_SANITIZE=ON -DKORVANTA_WERROR=ON >/dev/null
cmake --build "$build" -j "$jobs"

backend_started=0
cleanup() {
  if [ "$backend_started" = 1 ]; then
    bash "$root/backend/scripts/stop.sh" "$build/backend" >/dev/null 2>&1 || true
  fi
}
trap cleanup EXIT
if [ -f backend/scripts/start.sh ]; then
  # shellcheck source=../backend/scripts/common.sh
  . "$root/backend/scripts/common.sh"
  # The tests' own backend listens on a free loopback port (unless KORVANTA_PORT names one), so
  # the tests run beside the run command's backend on the usual port and beside another test
  # run with its own build folder. The tests learn the address from backend.env.
  chosen_port="${KORVANTA_PORT:-}"
  attempts=1
  [ -z "$chosen_port" ] && attempts=3
  for attempt in $(seq 1 "$attempts"); do
    port="${chosen_port:-$(korvanta_free_port 127.0.0.1)}"
    # From here on the folder's backend is ours to stop, whatever part of it comes up.
    backend_started=1
    if KORVANTA_PORT="$port" bash "$root/backend/scripts/start.sh" "$build/backend" "$build"; then
      break
    fi
    bash "$root/backend/scripts/stop.sh" "$build/backend" >/dev/null 2>&1 || true
    if [ "$attempt" = "$attempts" ]; then
      echo "test.sh: the local backend did not start" >&2
      exit 1
    fi
    echo "test.sh: trying the backend again on another port" >&2
  done
  # Tests labelled "backend" read where the gateway listens from here; with the flag set, a
  # missing backend fails them instead of skipping them.
  export KORVANTA_BACKEND_ENV="$build/backend/backend.env"
  export KORVANTA_BACKEND_REQUIRED=1
fi

cd "$build"
ctest --output-on-failure -j "$jobs" --timeout 600
