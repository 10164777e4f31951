#!/usr/bin/env bash
# The program at rest: under an X server (xvfb-run) and a session bus, the real start-up against the local
# backend (bin/korvanta_at_rest, see program_at_rest.cpp) is left alone for 30 s on the sign-in
# page and, signed in as the demo driver, on each tab; the share of one core it used meanwhile
# comes from /proc/<pid>/stat (user + system time). Each repetition is a new process.
#   bash bench/idle/program_at_rest.sh <build> <backend-state> <repetitions>
# Writes "idle_cpu_percent:<place>" lines (places: sign-in, map, feed, chat, fuel-hero, profile)
# to $KORVANTA_BENCH_MEASUREMENTS (or standard output), one a repetition.
#   KORVANTA_REST_SECONDS   the rest on each page (default 30)
#   KORVANTA_REST_EVENTS=1  also counts what repaints and which timers fire during each rest
#   KORVANTA_REST_EMAIL     the demo driver who signs in (default driver1@korvanta.local); two
#                           runs side by side need two drivers (one code at a time per address)
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 <build> <backend-state> [repetitions]" >&2
  exit 2
fi
build="$(cd "$1" && pwd)" state="$(cd "$2" && pwd)" reps="${3:-1}"
seconds="${KORVANTA_REST_SECONDS:-30}"
driver="$build/bin/korvanta_at_rest"
[ -x "$driver" ] || { echo "at-rest: $driver is not built" >&2; exit 1; }
[ -f "$state/backend.env" ] || { echo "at-rest: no backend in $state" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home"
mkdir -m 700 "$work/runtime"
for rep in $(seq 1 "$reps"); do
  HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
    XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/runtime" KORVANTA_BACKEND_ENV="$state/backend.env" \
    python3 - "$seconds" "$work/driver-$rep.log" xvfb-run -a -s "-screen 0 1280x1024x24" \
      dbus-run-session -- "$driver" "$seconds" ${KORVANTA_REST_EMAIL:+"$KORVANTA_REST_EMAIL"} <<'PY'
import os, subprocess, sys, time

seconds, log_path, command = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
hz = os.sysconf("SC_CLK_TCK")

def ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime, stime

with open(log_path, "w") as log:
    driver = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=log, text=True)
    start = None
    for line in driver.stdout:
        log.write(line)
        words = line.split()
        if len(words) == 3 and words[0] == "at-rest":
            start = (words[1], int(words[2]), ticks(int(words[2])), time.monotonic())
        elif len(words) == 3 and words[0] == "left" and start and start[0] == words[1]:
            place, pid, t0, w0 = start
            t1, w1 = ticks(pid), time.monotonic()
            print(f"idle_cpu_percent:{place}\t{100.0 * (t1 - t0) / hz / (w1 - w0):.2f}", flush=True)
            start = None
        elif words and words[0] == "at-rest:":
            print(line.strip(), file=sys.stderr)
    driver.wait()
    if driver.returncode != 0:
        print(f"at-rest: the driver ended with status {driver.returncode}; its last words:", file=sys.stderr)
        log.flush()
        with open(log_path) as done:
            sys.stderr.writelines(done.readlines()[-20:])
PY
done | if [ -n "${KORVANTA_BENCH_MEASUREMENTS:-}" ]; then tee -a "$KORVANTA_BENCH_MEASUREMENTS"; else cat; fi
