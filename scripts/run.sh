#!/usr/bin/env bash
# Builds the application (optimised, with debug information) and runs it against the local
# development backend. The test command keeps its own Debug build with sanitizers.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

bash scripts/setup.sh

build="${KORVANTA_RUN_BUILD_DIR:-$root/build/run}"
export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/korvanta-ccache}"
# Paths inside the checkout are hashed relative to it, so another clone of the project (a CI
# checkout, a second work tree) reuses what this one compiled.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKORVANTA_BUILD_TESTS=OFF -DKORVANTA_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target korvanta App $( [ -d backend ] && echo korvanta_gateway || true )

backend_started=0
code_watcher=
cleanup() {
  if [ -n "$code_watcher" ]; then
    kill "$code_watcher" >/dev/null 2>&1 || true
  fi
  if [ "$backend_started" = 1 ]; then
    bash "$root/backend/scripts/stop.sh" "$build/backend" >/dev/null 2>&1 || true
  fi
}
trap cleanup EXIT
if [ -f backend/scripts/start.sh ]; then
  backend_started=1  # whatever part of it comes up is stopped again on the way out
  bash "$root/backend/scripts/start.sh" "$build/backend" "$build"
  echo "run: one-time codes are written to $build/backend/outbox"
  # Each sign-in code the backend "mails" is printed here as it arrives (only the new ones).
  outbox_log="$build/backend/outbox/outbox.log"
  touch "$outbox_log"
  chmod 600 "$outbox_log"
  # A shell loop rather than awk: Debian's awk (mawk) reads a pipe in blocks and would hold a
  # code back until several kilobytes of mail had arrived.
  tail -n 0 -F --pid=$$ "$outbox_log" 2>/dev/null | {
    to=
    while IFS= read -r line; do
      case "$line" in
        "To: "*) to="${line#To: }" ;;
        "Date: "*|"Subject: "*) ;;
        *) if [[ "$line" =~ [0-9]{8} ]]; then
             echo "run: sign-in code for $to: ${BASH_REMATCH[0]}"
           fi ;;
      esac
    done
  } &
  code_watcher=$!
  # The application calls the backend this run started, on whatever port it listens.
  KORVANTA_SUPABASE_URL="$(grep -E '^SUPABASE_URL=' "$build/backend/backend.env" | tail -n 1 | cut -d= -f2-)"
  KORVANTA_SUPABASE_ANON_KEY="$(grep -E '^SUPABASE_ANON_KEY=' "$build/backend/backend.env" | tail -n 1 | cut -d= -f2-)"
  export KORVANTA_SUPABASE_URL KORVANTA_SUPABASE_ANON_KEY
fi

status=0
"$build/bin/korvanta" "$@" || status=$?
exit "$status"
