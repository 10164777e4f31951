#!/usr/bin/env bash
# Starts the local development backend (idempotent):
#   bash backend/scripts/start.sh <statedir> <builddir>
# Creates the PostgreSQL cluster in <statedir>/pgdata on first start, starts it, creates the
# database "korvanta" and the roles when missing, applies backend/sql/*.sql in name order (the
# files are idempotent), starts <builddir>/bin/korvanta_gateway in the background (restarting it
# when the binary is newer), waits until it answers and writes <statedir>/backend.env.
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 <statedir> <builddir>" >&2
  exit 2
fi
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
# shellcheck source=common.sh
. "$root/backend/scripts/common.sh" || exit 2

mkdir -p "$1"
state="$(cd "$1" && pwd)"
build="$(cd "$2" && pwd)"
config="$root/backend/config/backend.env"
gateway="$build/bin/korvanta_gateway"
if [ ! -x "$gateway" ]; then
  echo "start.sh: $gateway is missing; build the target korvanta_gateway first" >&2
  exit 1
fi
pgbin="$(korvanta_pg_bindir)"
pgdata="$state/pgdata"
sockdir="$state/run"
pglog="$state/postgres.log"
port="$(korvanta_setting PORT "$config")"
host="$(korvanta_setting HOST "$config")"

started_db=0
started_gateway=""
finished=0
undo_partial_start() {
  [ "$finished" = 1 ] && return
  if [ -n "$started_gateway" ]; then
    kill "$started_gateway" 2>/dev/null || true
    for _ in $(seq 1 50); do kill -0 "$started_gateway" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$started_gateway" 2>/dev/null || true
    rm -f "$state/gateway.pid"
  fi
  if [ "$started_db" = 1 ]; then
    echo "start.sh: stopping the database server this failed start had started" >&2
    korvanta_as_pg "$pgbin/pg_ctl" -D "$pgdata" -m fast -w -t 60 stop >/dev/null 2>&1 || true
  fi
}
trap undo_partial_start EXIT

mkdir -p "$pgdata" "$sockdir" "$state/outbox" "$state/storage"
# The outbox and the gateway's log hold live sign-in codes: the owner's alone, like backend.env.
chmod 700 "$state/outbox"
find "$state/outbox" -type f -exec chmod 600 {} +
touch "$state/gateway.log"
chmod 600 "$state/gateway.log"
if [ "$(id -u)" = 0 ]; then
  if ! id postgres >/dev/null 2>&1; then
    echo "start.sh: running as root needs the system user \"postgres\" (apt-get install postgresql)" >&2
    exit 1
  fi
  touch "$pglog"
  chown -R postgres:postgres "$pgdata" "$sockdir" "$pglog"
  if ! runuser -u postgres -- test -w "$pgdata"; then
    echo "start.sh: the user postgres cannot reach $pgdata; put the state folder where every user may enter" >&2
    exit 1
  fi
fi
chmod 700 "$pgdata"

# 1. The cluster, created once.
if [ ! -f "$pgdata/PG_VERSION" ]; then
  echo "start.sh: creating the database cluster in $pgdata"
  if ! korvanta_as_pg "$pgbin/initdb" -D "$pgdata" -U postgres --auth=trust -E UTF8 --locale=C.UTF-8 \
      >"$state/initdb.log" 2>&1; then
    cat "$state/initdb.log" >&2
    exit 1
  fi
  echo "include_if_exists = 'korvanta.conf'" | korvanta_as_pg tee -a "$pgdata/postgresql.conf" >/dev/null
fi
# Written at every start so the socket follows the state folder. Development settings: no TCP,
# no durability (a crash may lose the last transactions, which a development cluster can afford).
sock_escaped="${sockdir//\'/\'\'}"
korvanta_as_pg tee "$pgdata/korvanta.conf" >/dev/null <<CONF
listen_addresses = ''
port = $KORVANTA_PG_PORT
unix_socket_directories = '$sock_escaped'
unix_socket_permissions = 0700
max_connections = 100
fsync = off
synchronous_commit = off
full_page_writes = off
log_min_messages = warning
CONF

# 2. The server.
if ! korvanta_as_pg "$pgbin/pg_ctl" -D "$pgdata" status >/dev/null 2>&1; then
  started_db=1
  if ! korvanta_as_pg "$pgbin/pg_ctl" -D "$pgdata" -l "$pglog" -w -t 60 start >/dev/null; then
    echo "start.sh: PostgreSQL did not start; its log:" >&2
    tail -n 30 "$pglog" >&2 || true
    exit 1
  fi
fi

psql_pg() {
  korvanta_as_pg psql -X -q -v ON_ERROR_STOP=1 -h "$sockdir" -p "$KORVANTA_PG_PORT" -U postgres "$@"
}

# 3. Database and roles.
if [ "$(psql_pg -d postgres -tAc "SELECT 1 FROM pg_database WHERE datname = 'korvanta'")" != 1 ]; then
  psql_pg -d postgres -c "CREATE DATABASE korvanta"
fi
psql_pg -d korvanta >/dev/null <<'SQL'
SET client_min_messages = warning;
DO $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'anon') THEN CREATE ROLE anon NOLOGIN; END IF;
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'authenticated') THEN CREATE ROLE authenticated NOLOGIN; END IF;
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'service_role') THEN CREATE ROLE service_role NOLOGIN BYPASSRLS; END IF;
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'korvanta_gateway') THEN CREATE ROLE korvanta_gateway LOGIN NOSUPERUSER; END IF;
END
$$;
GRANT anon, authenticated, service_role TO korvanta_gateway;
SQL

# 4. Schema, rules, procedures and seed: every file, in name order, every start.
shopt -s nullglob
for f in "$root"/backend/sql/*.sql; do
  if ! psql_pg -d korvanta >/dev/null < "$f"; then
    echo "start.sh: applying $(basename "$f") failed" >&2
    exit 1
  fi
done
shopt -u nullglob

# 5. The gateway.
pid="$(korvanta_gateway_pid "$state" || true)"
running_url="$(grep -E '^SUPABASE_URL=' "$state/backend.env" 2>/dev/null | cut -d= -f2- || true)"
if [ -n "$pid" ] && { [ "$gateway" -nt "$state/gateway.pid" ] || [ "$running_url" != "http://$host:$port" ]; }; then
  echo "start.sh: the gateway was rebuilt or is asked for another address; restarting it"
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  pid=""
fi
if [ -n "$pid" ]; then
  # Already running: let it re-read the catalogue the SQL may have changed.
  psql_pg -d korvanta -c "NOTIFY pgrst, 'reload schema'" >/dev/null
else
  if korvanta_port_busy "$host" "$port"; then
    echo "start.sh: $host:$port is already in use by another program (another backend?); stop it or set KORVANTA_PORT" >&2
    exit 1
  fi
  conninfo="host=$sockdir port=$KORVANTA_PG_PORT dbname=korvanta user=korvanta_gateway"
  nohup "$gateway" --config "$config" --state "$state" --db "$conninfo" \
    >>"$state/gateway.log" 2>&1 </dev/null &
  pid=$!
  started_gateway="$pid"
  echo "$pid" >"$state/gateway.pid"
fi

url="http://$host:$port"
ready=0
for _ in $(seq 1 300); do
  if ! kill -0 "$pid" 2>/dev/null; then break; fi
  if korvanta_health "$host" "$port"; then ready=1; break; fi
  sleep 0.1
done
if [ "$ready" != 1 ]; then
  echo "start.sh: the gateway did not answer at $url; its log:" >&2
  tail -n 30 "$state/gateway.log" >&2 || true
  exit 1
fi

# 6. What clients and tests need to find it. Holds the JWT secret: readable by the owner only.
anon="$("$gateway" --config "$config" --print-anon-key)"
secret="$(korvanta_setting JWT_SECRET "$config")"
umask 077
cat >"$state/backend.env" <<ENV
SUPABASE_URL=$url
SUPABASE_ANON_KEY=$anon
OUTBOX_DIR=$state/outbox
JWT_SECRET=$secret
STATE_DIR=$state
PGHOST=$sockdir
PGPORT=$KORVANTA_PG_PORT
PGDATABASE=korvanta
ENV
finished=1
echo "start.sh: backend ready at $url (state $state; codes are mailed to $state/outbox)"
