#!/usr/bin/env bash
# Builds everything with AddressSanitizer + UndefinedBehaviorSanitizer and runs every test.
# Installs what it needs first; starts the local backend for the tests labelled "backend".
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

bash scripts/setup.sh

build="${KORVANTA_TEST_BUILD_DIR:-$root/build/test}"
export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/korvanta-ccache}"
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
  bash "$root/backend/scripts/start.sh" "$build/backend" "$build"
  backend_started=1
  # Tests labelled "backend" read where the gateway listens from here.
  export KORVANTA_BACKEND_ENV="$build/backend/backend.env"
fi

cd "$build"
ctest --output-on-failure -j "$jobs" --timeout 600
