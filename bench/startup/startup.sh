#!/usr/bin/env bash
# Start-up to the first painted frame: the program beside a minimal Qt window program, side by
# side under one X server (xvfb-run) and one session bus (as on a desktop: without one, every Qt
# program would start a bus of its own), alternating which goes first in each repetition.
#   bash bench/startup/startup.sh <build> <backend-state> <repetitions>
#
# "First frame" is, for the program, the first frame that shows the application's first page
# (the welcome page: each run starts as a signed-out user, with the folders the earlier runs
# left, as a second start does), timed once that frame has been painted and flushed; for the
# minimal program, its window's first frame, timed the same way (see
# app/core/startup/first_frame_probe.h). The clock starts just before the program is executed.
# Writes "startup_first_frame_ms:korvanta" and "startup_first_frame_ms:minimal" lines to
# $KORVANTA_BENCH_MEASUREMENTS (or standard output), one a repetition.
set -euo pipefail

if [ "${1:-}" = "--inner" ]; then
  shift
  korvanta="$1" minimal="$2" reps="$3" work="$4"
  # Starts `program` with the clock read just before it is executed; prints the time to its
  # first frame in milliseconds.
  first_frame_ms() {
    local program="$1" started="$work/started" frame="$work/frame"
    rm -f "$started" "$frame"
    KORVANTA_FIRST_FRAME_FILE="$frame" KORVANTA_FIRST_FRAME_QUIT=1 timeout 60 python3 -c '
import os, sys, time
with open(sys.argv[1], "w") as f:
    f.write(str(time.clock_gettime_ns(time.CLOCK_MONOTONIC)))
os.execv(sys.argv[2], sys.argv[2:])' "$started" "$program" >>"$work/programs.log" 2>&1 || true
    if [ -s "$started" ] && [ -s "$frame" ]; then
      python3 -c 'import sys; print(f"{(int(open(sys.argv[2]).read()) - int(open(sys.argv[1]).read())) / 1e6:.1f}")' \
        "$started" "$frame"
    fi
  }
  # One start of each first: the folders are made and the files are in the page cache.
  first_frame_ms "$korvanta" >/dev/null
  first_frame_ms "$minimal" >/dev/null
  for rep in $(seq 1 "$reps"); do
    if [ $((rep % 2)) = 1 ]; then order="minimal korvanta"; else order="korvanta minimal"; fi
    for which in $order; do
      if [ "$which" = korvanta ]; then program="$korvanta"; else program="$minimal"; fi
      ms="$(first_frame_ms "$program")"
      if [ -n "$ms" ]; then
        printf 'startup_first_frame_ms:%s\t%s\n' "$which" "$ms"
      else
        echo "startup: $which showed no first frame (see $work/programs.log)" >&2
      fi
    done
  done
  exit 0
fi

if [ $# -lt 2 ]; then
  echo "usage: $0 <build> <backend-state> [repetitions]" >&2
  exit 2
fi
build="$(cd "$1" && pwd)" state="$2" reps="${3:-5}"
korvanta="$build/bin/korvanta" minimal="$build/bin/startup_minimal_window"
for program in "$korvanta" "$minimal"; do
  [ -x "$program" ] || { echo "startup: $program is not built" >&2; exit 1; }
done
setting() { grep -E "^$1=" "$state/backend.env" | head -n1 | cut -d= -f2-; }
url="$(setting SUPABASE_URL)" anon="$(setting SUPABASE_ANON_KEY)"
[ -n "$url" ] && [ -n "$anon" ] || { echo "startup: no backend in $state" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home"
mkdir -m 700 "$work/runtime"
# A home of its own: a signed-out user, nothing of the person running it.
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
  XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/runtime" \
  KORVANTA_SUPABASE_URL="$url" KORVANTA_SUPABASE_ANON_KEY="$anon" \
  xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- bash "${BASH_SOURCE[0]}" --inner "$korvanta" "$minimal" "$reps" "$work" \
  | if [ -n "${KORVANTA_BENCH_MEASUREMENTS:-}" ]; then tee -a "$KORVANTA_BENCH_MEASUREMENTS"; else cat; fi
