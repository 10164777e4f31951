#!/usr/bin/env bash
# Load check of the local backend's REST reads: 200 concurrent keep-alive GETs for 30 s through
# the gateway, then pgbench running the same statements directly against the database.
#   bash bench/backend/rest_load.sh <statedir> [connections] [seconds]
# <statedir> is a running backend's state folder (backend/scripts/start.sh <statedir> <builddir>).
set -euo pipefail
state="${1:?usage: rest_load.sh <statedir> [connections] [seconds]}"
connections="${2:-200}"
seconds="${3:-30}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck disable=SC1091
. "$state/backend.env"

# The read the feed's station panel does: a page of stations with a filter and an order.
path="/rest/v1/stations?select=id,name,brand,city,latitude,longitude&country_code=eq.RU&order=name.asc&limit=20"
echo "== gateway: GET $path"
python3 "$here/rest_load.py" "$SUPABASE_URL$path" --connections "$connections" --seconds "$seconds" \
  --header "apikey: $SUPABASE_ANON_KEY" --header "Authorization: Bearer $SUPABASE_ANON_KEY" \
  --header "Accept-Profile: public"

# The same transaction the gateway runs for that request, straight into PostgreSQL: role and
# claims, the JSON-building select, commit. The pool size of the gateway is the fair client count.
script="$(mktemp)"
trap 'rm -f "$script"' EXIT
cat >"$script" <<'SQL'
BEGIN;
SELECT set_config('role', 'anon', true), set_config('request.jwt.claims', '{"role":"anon"}', true);
SELECT coalesce(json_agg(_s), '[]'::json)::text, count(*) FROM (SELECT "t0"."id" AS "id", "t0"."name" AS "name", "t0"."brand" AS "brand", "t0"."city" AS "city", "t0"."latitude" AS "latitude", "t0"."longitude" AS "longitude" FROM "public"."stations" AS "t0" WHERE ("t0"."country_code" = 'RU') ORDER BY "t0"."name" ASC LIMIT 20) AS _s;
COMMIT;
SQL
chmod 644 "$script"
pool="$(grep -E '^DB_POOL_SIZE=' "$here/../../backend/config/backend.env" | cut -d= -f2)"
run_pgbench() {
  local clients="$1"
  echo "== pgbench: the same statements, $clients clients, $seconds s"
  if [ "$(id -u)" = 0 ]; then
    runuser -u postgres -- pgbench -n -h "$PGHOST" -p "$PGPORT" -U korvanta_gateway -c "$clients" -j 4 -T "$seconds" -f "$script" -r korvanta 2>&1 |
      grep -E "tps|latency|failed|transactions"
  else
    pgbench -n -h "$PGHOST" -p "$PGPORT" -U korvanta_gateway -c "$clients" -j 4 -T "$seconds" -f "$script" -r korvanta 2>&1 |
      grep -E "tps|latency|failed|transactions"
  fi
}
run_pgbench "${pool:-16}"
