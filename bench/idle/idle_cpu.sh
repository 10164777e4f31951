#!/usr/bin/env bash
# What the signed-in program costs at rest on one tab: starts the idle probe (a new driver
# signed in against the local backend, the tab shown and left alone) under xvfb-run, waits until
# the tab has settled, then samples the process's user and system time from /proc/<pid>/stat
# over the given seconds and prints the share of one core.
# Usage: bench/idle/idle_cpu.sh <tab route: /map, /feed, /chat, /fuel-hero, /profile> [seconds=30]
# Needs: KORVANTA_BACKEND_ENV (the local backend's backend.env, see backend/scripts/start.sh) and
# a build with tools (KORVANTA_IDLE_BUILD, default build/release) holding bin/korvanta_idle_probe.
# KORVANTA_IDLE_PICTURES=<folder> keeps a picture of the tab when settled and after the rest.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
tab="${1:-/map}"
seconds="${2:-30}"
build="${KORVANTA_IDLE_BUILD:-$root/build/release}"
probe="$build/bin/korvanta_idle_probe"
[ -x "$probe" ] || { echo "idle: $probe not built (cmake --build $build --target korvanta_idle_probe)" >&2; exit 2; }
[ -n "${KORVANTA_BACKEND_ENV:-}" ] || { echo "idle: KORVANTA_BACKEND_ENV must name the backend's env file" >&2; exit 2; }

log="$(mktemp)"
trap 'rm -f "$log"' EXIT
# The probe stays a little longer than the sample, so the sample never sees it quit.
xvfb-run -a -s "-screen 0 1280x1024x24" "$probe" "$tab" "$((seconds + 5))" ${KORVANTA_IDLE_PICTURES:+"$KORVANTA_IDLE_PICTURES"} >"$log" 2>&1 &
runner=$!

pid=""
for _ in $(seq 1 600); do
  pid="$(sed -n 's/^idle-probe: ready \([0-9]*\)$/\1/p' "$log" | head -n 1)"
  [ -n "$pid" ] && break
  if ! kill -0 "$runner" 2>/dev/null; then break; fi
  sleep 0.1
done
if [ -z "$pid" ]; then
  echo "idle: the probe did not settle" >&2
  cat "$log" >&2
  exit 1
fi

ticks() {  # utime + stime of the process, in clock ticks (fields 14 and 15 after the name)
  sed 's/^.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'
}
hz="$(getconf CLK_TCK)"
start_ticks="$(ticks "$pid")"
start_time="$(date +%s.%N)"
sleep "$seconds"
end_ticks="$(ticks "$pid")"
end_time="$(date +%s.%N)"
wait "$runner" || true
awk -v t0="$start_ticks" -v t1="$end_ticks" -v w0="$start_time" -v w1="$end_time" -v hz="$hz" -v tab="$tab" \
  'BEGIN { cpu = (t1 - t0) / hz; wall = w1 - w0; printf "idle %s: %.2f %% of one core (%.2f s of processor time in %.1f s)\n", tab, 100 * cpu / wall, cpu, wall }'
