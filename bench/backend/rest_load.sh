#!/usr/bin/env bash
# Load check of the gateway's REST reads against the same work done directly in PostgreSQL, in
# one run:
#   bash bench/backend/rest_load.sh <statedir> <builddir> [connections] [seconds] [threads...]
# <statedir> is a running backend's state folder (backend/scripts/start.sh <statedir> <builddir>);
# <builddir> holds bin/korvanta_gateway (use a Release build). Defaults: 200 connections, 20 s,
# HTTP threads 2 4 8.
#
# For each thread count a gateway of its own is started (on a free port, same database, same
# config, KORVANTA_HTTP_THREADS=n) and driven by <connections> keep-alive HTTP clients; the direct
# side is pgbench running the gateway's own transaction. The two sides are held to the same
# discipline, so the ratio measures what the gateway adds and nothing else:
#  - the same number of database sessions: the gateway has DB_POOL_SIZE connections, and pgbench
#    runs DB_POOL_SIZE clients. (pgbench with <connections> clients would measure PostgreSQL with
#    200 backends, which the gateway never opens.) The HTTP clients all come from one address, so
#    the bench gateway's per-client limit is raised to the pool size: the load stands for many
#    clients, and the limit would otherwise leave part of the pool idle.
#  - the same round trips: the gateway sends each request's whole transaction (BEGIN READ ONLY,
#    role and claims, the select, COMMIT) as one libpq pipeline, so pgbench sends the same four
#    statements inside \startpipeline ... \endpipeline;
#  - the same protocol and values: unnamed extended-protocol statements with the filter value and
#    the claims bound as parameters (-M extended), as the gateway sends them.
# With 200 clients the gateway always has the next request waiting for each pooled connection, so
# both sides keep every database session busy; whatever the gateway costs (HTTP, tokens, JSON,
# handing work between threads, CPU taken from PostgreSQL on a shared machine) shows as the gap.
# The direct side is measured before and after the gateway runs, and the ratio uses their mean.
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

direct() {
  local cmd=(pgbench -n -h "$PGHOST" -p "$PGPORT" -U korvanta_gateway -M extended -c "$pool" -j 4 -T "$seconds"
             -D country=RU -D "claims=$claims" -f "$work/read.sql" korvanta)
  local out
  if [ "$(id -u)" = 0 ]; then out="$(runuser -u postgres -- "${cmd[@]}" 2>&1)"; else out="$("${cmd[@]}" 2>&1)"; fi
  if ! grep -q '^tps' <<<"$out"; then echo "$out" >&2; return 1; fi
  grep -E '^tps' <<<"$out" | head -1 | sed -E 's/^tps = ([0-9.]+).*/\1/'
}

# A port below the kernel's range of outgoing ports (the kernel's own pick could be any port of
# that range, one another backend on the machine may be about to use).
# shellcheck source=../../backend/scripts/common.sh
. "$root/backend/scripts/common.sh"
free_port() { korvanta_free_port 127.0.0.1; }

through_gateway() {
  local n="$1" port url
  port="$(free_port)"
  url="http://127.0.0.1:$port"
  mkdir -p "$work/state-$n"
  KORVANTA_HTTP_THREADS="$n" KORVANTA_PORT="$port" KORVANTA_HOST=127.0.0.1 KORVANTA_CALLER_CONCURRENCY="${BENCH_CALLER_CONCURRENCY:-$pool}" \
    KORVANTA_DB_POOL_SIZE="$pool" \
    "$gateway" --config "$config" --state "$work/state-$n" \
    --db "host=$PGHOST port=$PGPORT dbname=${PGDATABASE:-korvanta} user=korvanta_gateway" >"$work/gateway-$n.log" 2>&1 &
  gw_pid=$!
  for _ in $(seq 1 100); do
    curl -sf "$url/health" >/dev/null 2>&1 && break
    sleep 0.1
  done
  # A short warm-up (connections, caches), then the measured run.
  python3 "$here/rest_load.py" "$url$path" --connections "$connections" --seconds 2 \
    --header "apikey: $SUPABASE_ANON_KEY" --header "Authorization: Bearer $SUPABASE_ANON_KEY" \
    --header "Accept-Profile: public" >/dev/null || true
  python3 "$here/rest_load.py" "$url$path" --connections "$connections" --seconds "$seconds" \
    --header "apikey: $SUPABASE_ANON_KEY" --header "Authorization: Bearer $SUPABASE_ANON_KEY" \
    --header "Accept-Profile: public" >"$work/load-$n.txt" || true
  kill "$gw_pid" 2>/dev/null || true
  wait "$gw_pid" 2>/dev/null || true
  gw_pid=""
  cat "$work/load-$n.txt" >&2
  sed -nE 's/.* ([0-9]+) req\/s, errors ([0-9]+).*/\1 \2/p' "$work/load-$n.txt"
}

echo "== GET $path"
echo "== $connections HTTP clients, ${seconds} s per run; direct side: pgbench, $pool pipelined clients"
before="$(direct)"
echo "direct SQL (before): $before tps"
declare -A rate errors
for n in "${threads[@]}"; do
  read -r r e < <(through_gateway "$n" 2>"$work/detail-$n.txt")
  rate[$n]="$r"
  errors[$n]="$e"
  echo "gateway, $n HTTP threads: ${r} req/s (errors $e); $(sed -n 2p "$work/detail-$n.txt")"
done
after="$(direct)"
echo "direct SQL (after): $after tps"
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
