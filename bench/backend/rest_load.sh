#!/usr/bin/env bash
# Load check of the gateway's REST reads against the same work done directly in PostgreSQL, in
# one run:
#   bash bench/backend/rest_load.sh <statedir> <builddir> [connections] [seconds] [threads...]
# <statedir> is a running backend's state folder (backend/scripts/start.sh <statedir> <builddir>);
# <builddir> holds bin/korvanta_gateway (use a Release build). Defaults: 200 connections, 20 s,
# HTTP threads 2 4 8. Needs wrk and pgbench (scripts/setup.sh installs both).
#
# For each thread count a gateway of its own is started (on a free port, same database, same
# config, KORVANTA_HTTP_THREADS=n) and driven by <connections> keep-alive HTTP clients; the direct
# side is pgbench running the gateway's own transaction. The two sides are held to the same
# discipline, so the ratio measures what the gateway adds and nothing else:
#  - the same kind of load generator: wrk and pgbench are both C programs with an event loop per
#    thread, and both run 4 threads. (An interpreted client is no fair peer for pgbench: a Python
#    asyncio client took 1.5-2 cores for 2,300-3,100 requests a second, its own ceiling, and the
#    cores it took were the gateway's and the database's.) The HTTP client still costs more per
#    request than pgbench does per transaction (it parses HTTP, the kernel carries TCP): the
#    client's CPU per request is printed beside the others.
#  - the same number of database sessions: the gateway has DB_POOL_SIZE connections, and pgbench
#    runs DB_POOL_SIZE clients. (pgbench with <connections> clients would measure PostgreSQL with
#    200 backends, which the gateway never opens.) The HTTP clients all come from one address, so
#    the bench gateway's per-client limit is raised to the pool size: the load stands for many
#    clients, and the limit would otherwise leave part of the pool idle (its connection limit per
#    address is raised to the connections for the same reason).
#  - the same round trips: the gateway sends each request's whole transaction (BEGIN READ ONLY,
#    role and claims, the select, COMMIT) as one libpq pipeline, so pgbench sends the same four
#    statements inside \startpipeline ... \endpipeline;
#  - the same protocol and values: unnamed extended-protocol statements with the filter value and
#    the claims bound as parameters (-M extended), as the gateway sends them.
# With 200 clients the gateway always has the next request waiting for each pooled connection, so
# both sides keep every database session busy; whatever the gateway costs (HTTP, tokens, JSON,
# handing work between threads, CPU taken from PostgreSQL on a shared machine) shows as the gap.
# The direct side is measured before and after the gateway runs, and the ratio uses their mean.
# Each run also prints the CPU time per request of PostgreSQL, the client and the gateway (from
# /proc): on a machine whose cores are all busy, throughput follows the CPU each request costs.
set -euo pipefail
state="${1:?usage: rest_load.sh <statedir> <builddir> [connections] [seconds] [threads...]}"
build="${2:?usage: rest_load.sh <statedir> <builddir> [connections] [seconds] [threads...]}"
connections="${3:-200}"
seconds="${4:-20}"
shift $(( $# < 4 ? $# : 4 ))
threads=("$@")
[ ${#threads[@]} -gt 0 ] || threads=(2 4 8)
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
config="$root/backend/config/backend.env"
gateway="$(cd "$build" && pwd)/bin/korvanta_gateway"
[ -x "$gateway" ] || { echo "rest_load.sh: $gateway is missing; build korvanta_gateway" >&2; exit 1; }
for tool in wrk pgbench; do
  command -v "$tool" >/dev/null || { echo "rest_load.sh: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done
# shellcheck disable=SC1091
. "$state/backend.env"
pool="$(grep -E '^DB_POOL_SIZE=' "$config" | cut -d= -f2)"
pool="${KORVANTA_DB_POOL_SIZE:-${pool:-16}}"

# The read the feed's station panel does: a page of stations with a filter and an order.
path="/rest/v1/stations?select=id,name,brand,city,latitude,longitude&country_code=eq.RU&order=name.asc&limit=20"
claims="$(python3 -c 'import base64,sys; p=sys.argv[1].split(".")[1]; print(base64.urlsafe_b64decode(p+"="*(-len(p)%4)).decode())' "$SUPABASE_ANON_KEY")"

work="$(mktemp -d)"
gw_pid=""
cleanup() {
  if [ -n "$gw_pid" ]; then kill "$gw_pid" 2>/dev/null || true; wait "$gw_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# The gateway's transaction for that request, statement for statement (see the comment above).
cat >"$work/read.sql" <<'SQL'
\startpipeline
BEGIN READ ONLY;
SELECT set_config('role', 'anon', true), set_config('request.jwt.claims', :claims, true), set_config('statement_timeout', '2000', true);
SELECT coalesce(json_agg(_s), '[]'::json)::text, count(*) FROM (SELECT "t0"."id" AS "id", "t0"."name" AS "name", "t0"."brand" AS "brand", "t0"."city" AS "city", "t0"."latitude" AS "latitude", "t0"."longitude" AS "longitude" FROM "public"."stations" AS "t0" WHERE ("t0"."country_code" = :country) ORDER BY "t0"."name" ASC LIMIT 20) AS _s;
COMMIT;
\endpipeline
SQL
chmod 755 "$work"
chmod 644 "$work/read.sql"

# CPU time, in clock ticks, of PostgreSQL (the postmaster, the backends it has reaped and the
# ones running) and of the programs this shell has waited for.
tick="$(getconf CLK_TCK)"
postmaster="$(head -n 1 "$state/pgdata/postmaster.pid" 2>/dev/null || true)"
postgres_ticks() {
  if [ -z "$postmaster" ] || [ ! -r "/proc/$postmaster/stat" ]; then
    echo 0
    return
  fi
  local total child
  total="$(awk '{print $14 + $15 + $16 + $17}' "/proc/$postmaster/stat")"
  for child in $(pgrep -P "$postmaster" || true); do
    total=$(( total + $(awk '{print $14 + $15}' "/proc/$child/stat" 2>/dev/null || echo 0) ))
  done
  echo "$total"
}
waited_ticks() { awk '{print $16 + $17}' "/proc/$1/stat"; }
own_ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }
# Microseconds of CPU per unit of work from a tick count, a rate and a duration.
per_unit() { python3 -c "import sys; t, r, s = map(float, sys.argv[1:]); print(round(t / $tick / max(r * s, 1) * 1e6))" "$@"; }

# Prints: transactions per second, then PostgreSQL's and pgbench's CPU per transaction (µs).
direct() {
  local cmd=(pgbench -n -h "$PGHOST" -p "$PGPORT" -U korvanta_gateway -M extended -c "$pool" -j 4 -T "$seconds"
             -D country=RU -D "claims=$claims" -f "$work/read.sql" korvanta)
  local out pg0 pg1 me0 me1 tps me="$BASHPID"
  pg0="$(postgres_ticks)"; me0="$(waited_ticks "$me")"
  if [ "$(id -u)" = 0 ]; then out="$(runuser -u postgres -- "${cmd[@]}" 2>&1)"; else out="$("${cmd[@]}" 2>&1)"; fi
  pg1="$(postgres_ticks)"; me1="$(waited_ticks "$me")"
  if ! grep -q '^tps' <<<"$out"; then echo "$out" >&2; return 1; fi
  tps="$(grep -E '^tps' <<<"$out" | head -1 | sed -E 's/^tps = ([0-9.]+).*/\1/')"
  echo "$tps $(per_unit $((pg1 - pg0)) "$tps" "$seconds") $(per_unit $((me1 - me0)) "$tps" "$seconds")"
}

# A port below the kernel's range of outgoing ports (the kernel's own pick could be any port of
# that range, one another backend on the machine may be about to use).
# shellcheck source=../../backend/scripts/common.sh
. "$root/backend/scripts/common.sh"
free_port() { korvanta_free_port 127.0.0.1; }

load() {
  wrk -t 4 -c "$connections" -d "${1}s" --latency -H "apikey: $SUPABASE_ANON_KEY" \
    -H "Authorization: Bearer $SUPABASE_ANON_KEY" -H "Accept-Profile: public" "$2"
}

# Prints: requests per second, failed requests, then PostgreSQL's, wrk's and the gateway's CPU
# per request (µs); wrk's report goes to stderr.
through_gateway() {
  local n="$1" port url out pg0 pg1 me0 me1 gw0 gw1 rate failed socket me="$BASHPID"
  port="$(free_port)"
  url="http://127.0.0.1:$port"
  mkdir -p "$work/state-$n"
  KORVANTA_HTTP_THREADS="$n" KORVANTA_PORT="$port" KORVANTA_HOST=127.0.0.1 KORVANTA_CALLER_CONCURRENCY="${BENCH_CALLER_CONCURRENCY:-$pool}" \
    KORVANTA_DB_POOL_SIZE="$pool" KORVANTA_CONNECTIONS_PER_CLIENT="$((connections + 16))" \
    "$gateway" --config "$config" --state "$work/state-$n" \
    --db "host=$PGHOST port=$PGPORT dbname=${PGDATABASE:-korvanta} user=korvanta_gateway" >"$work/gateway-$n.log" 2>&1 &
  gw_pid=$!
  for _ in $(seq 1 100); do
    curl -sf "$url/health" >/dev/null 2>&1 && break
    sleep 0.1
  done
  # A short warm-up (connections, caches), then the measured run.
  load 2 "$url$path" >/dev/null || true
  pg0="$(postgres_ticks)"; me0="$(waited_ticks "$me")"; gw0="$(own_ticks "$gw_pid")"
  out="$(load "$seconds" "$url$path" 2>&1)" || true
  pg1="$(postgres_ticks)"; me1="$(waited_ticks "$me")"; gw1="$(own_ticks "$gw_pid")"
  kill "$gw_pid" 2>/dev/null || true
  wait "$gw_pid" 2>/dev/null || true
  gw_pid=""
  echo "$out" >&2
  rate="$(sed -nE 's/^Requests\/sec: *([0-9.]+).*/\1/p' <<<"$out")"
  rate="${rate:-0}"
  # Answers other than 2xx/3xx, and connect, read, write and time-out errors.
  failed="$(sed -nE 's/.*Non-2xx or 3xx responses: ([0-9]+).*/\1/p' <<<"$out")"
  socket="$(sed -nE 's/.*Socket errors: connect ([0-9]+), read ([0-9]+), write ([0-9]+), timeout ([0-9]+).*/\1+\2+\3+\4/p' <<<"$out")"
  failed=$(( ${failed:-0} + ${socket:-0} ))
  echo "${rate%.*} $failed $(per_unit $((pg1 - pg0)) "$rate" "$seconds") $(per_unit $((me1 - me0)) "$rate" "$seconds") $(per_unit $((gw1 - gw0)) "$rate" "$seconds")"
}

echo "== GET $path"
echo "== $connections HTTP clients (wrk, 4 threads), ${seconds} s per run; direct side: pgbench, $pool pipelined clients, 4 threads"
read -r before pg_before client_before < <(direct)
echo "direct SQL (before): $before tps; CPU per transaction: PostgreSQL ${pg_before} µs, pgbench ${client_before} µs"
declare -A rate
for n in "${threads[@]}"; do
  read -r r e pg client gw < <(through_gateway "$n" 2>"$work/detail-$n.txt")
  rate[$n]="$r"
  latency="$(grep -E '^ +(50|90|99)%' "$work/detail-$n.txt" | awk '{printf "%sp%s %s", (NR > 1 ? ", " : ""), $1, $2}' | sed 's/%//g')"
  echo "gateway, $n HTTP threads: ${r} req/s (failed $e); latency ${latency}; CPU per request: PostgreSQL ${pg} µs, wrk ${client} µs, gateway ${gw} µs"
done
read -r after pg_after client_after < <(direct)
echo "direct SQL (after): $after tps; CPU per transaction: PostgreSQL ${pg_after} µs, pgbench ${client_after} µs"
python3 - "$before" "$after" <<EOF
import sys
before, after = float(sys.argv[1]), float(sys.argv[2])
direct = (before + after) / 2
rates = {$(for n in "${threads[@]}"; do printf '%s: %s, ' "$n" "${rate[$n]:-0}"; done)}
print(f"\n{'HTTP threads':>12} {'req/s':>9} {'÷ direct':>9}")
for n, r in rates.items():
    print(f"{n:>12} {r:>9.0f} {r / direct:>8.2f}x")
print(f"{'direct':>12} {direct:>9.0f} {1:>8.2f}x   (mean of {before:.0f} and {after:.0f} tps)")
# The benchmark command collects each run's figures into one table.
import os
if os.environ.get("KORVANTA_BENCH_MEASUREMENTS"):
    with open(os.environ["KORVANTA_BENCH_MEASUREMENTS"], "a") as out:
        for n, r in rates.items():
            out.write(f"rest_load_rps:{n}\t{r}\nrest_load_ratio:{n}\t{r / direct}\n")
EOF
