#!/usr/bin/env bash
# Starts the local development backend (idempotent):
#   bash backend/scripts/start.sh <statedir> <builddir>
# Creates the PostgreSQL cluster in <statedir>/pgdata on first start, starts it, creates the
# database "korvanta" and the roles when missing, applies backend/sql/*.sql in name order (the
# files are idempotent), starts <builddir>/bin/korvanta_gateway in the background (restarting it
# when the binary is newer), waits until it answers and writes <statedir>/backend.env.
set -euo pipefail
# shellcheck source=common.sh
. "$(dirname "${BASH_SOURCE[0]}")/common.sh" || exit 2
korvanta_require_args 2 "<statedir> <builddir>" "$@" || exit 2

mkdir -p "$1"
state="$(cd "$1" && pwd)"
build="$(cd "$2" && pwd)"
config="$korvanta_root/backend/config/backend.env"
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
# Written at every start so the socket follows the state folder. No TCP listener. Commits are
# durable unless DURABLE_WRITES=0: the cluster holds the developer's own data too, and a write the
# gateway answered 201 must survive the database being killed or the machine losing power.
durable="$(korvanta_setting DURABLE_WRITES "$config" || true)"
case "${durable:-1}" in
  1) durable=on ;;
  0) durable=off ;;
  *) echo "start.sh: DURABLE_WRITES must be 1 or 0, not \"$durable\"" >&2; exit 1 ;;
esac
was_durable=on
if grep -qE '^fsync = off' "$pgdata/korvanta.conf" 2>/dev/null; then was_durable=off; fi
old_conf="$(cat "$pgdata/korvanta.conf" 2>/dev/null || true)"
sock_escaped="${sockdir//\'/\'\'}"
korvanta_as_pg tee "$pgdata/korvanta.conf" >/dev/null <<CONF
listen_addresses = ''
port = $KORVANTA_PG_PORT
unix_socket_directories = '$sock_escaped'
unix_socket_permissions = 0700
max_connections = 100
fsync = $durable
synchronous_commit = $durable
full_page_writes = $durable
log_min_messages = warning
CONF

# 2. The server. A running one re-reads a changed configuration (durability needs no restart).
if ! korvanta_as_pg "$pgbin/pg_ctl" -D "$pgdata" status >/dev/null 2>&1; then
  started_db=1
  if ! korvanta_as_pg "$pgbin/pg_ctl" -D "$pgdata" -l "$pglog" -w -t 60 start >/dev/null; then
    echo "start.sh: PostgreSQL did not start; its log:" >&2
    tail -n 30 "$pglog" >&2 || true
    exit 1
  fi
elif [ "$old_conf" != "$(cat "$pgdata/korvanta.conf")" ]; then
  korvanta_as_pg "$pgbin/pg_ctl" -D "$pgdata" reload >/dev/null
fi
# Files written while fsync was off may still sit in the page cache only: flush them once.
if [ "$was_durable" = off ] && [ "$durable" = on ]; then
  sync -f "$pgdata/PG_VERSION" 2>/dev/null || sync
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
# The public URL of this backend's stored objects: the one web address besides https links that
# users may store as a picture or proof link (backend/sql's internal.safe_link). Sessions read it
# when they start, so a running gateway is restarted when it changes.
storage_url="http://$host:$port/storage/v1/object/public/"
storage_url_changed=0
if [ "$(psql_pg -d korvanta -tAc "SELECT current_setting('korvanta.storage_public_url', true)")" != "$storage_url" ]; then
  psql_pg -d korvanta -v url="$storage_url" >/dev/null <<'SQL'
ALTER DATABASE korvanta SET korvanta.storage_public_url = :'url';
SQL
  storage_url_changed=1
fi

# 4. Schema, rules, procedures and seed: applied only when the files changed since the last
# apply (their hash is kept in the database), and then as one transaction, so a backend that serves
# requests meanwhile answers from the old schema or the new one, never from a half-applied one
# (a dropped policy not yet created again reads as "no rows", a revoked privilege as 401/403).
# KORVANTA_SQL_REAPPLY=1 applies them even when unchanged (for example to restore deleted seed rows).
shopt -s nullglob
sql_files=("$korvanta_root"/backend/sql/*.sql)
shopt -u nullglob
sql_hash="$(for f in "${sql_files[@]}"; do basename "$f"; cat "$f"; echo; done | sha256sum | cut -d' ' -f1)"
applied_hash=""
if [ "$(psql_pg -d korvanta -tAc "SELECT to_regclass('internal.applied_sql') IS NOT NULL")" = t ]; then
  applied_hash="$(psql_pg -d korvanta -tAc "SELECT sql_hash FROM internal.applied_sql")"
fi
if [ "$applied_hash" != "$sql_hash" ] || [ "${KORVANTA_SQL_REAPPLY:-0}" = 1 ]; then
  # The transaction first takes every existing table at once, so it never waits for a request
  # while holding a table that request needs next: a lock not granted at once (a request holds
  # the table) or a deadlock ends the attempt within moments, the requests it held up go on,
  # and a later attempt tries again. Once it holds them all, requests wait for its commit.
  attempt=0
  while :; do
    attempt=$((attempt + 1))
    if {
      cat <<'SQL'
SET client_min_messages = warning;
BEGIN;
SET LOCAL lock_timeout = '300ms';
SET LOCAL deadlock_timeout = '20ms';
DO $$
DECLARE
    tables text;
BEGIN
    SELECT string_agg(c.oid::regclass::text, ', ' ORDER BY c.oid) INTO tables
      FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
     WHERE n.nspname IN ('public', 'auth', 'storage', 'internal') AND c.relkind IN ('r', 'p');
    IF tables IS NOT NULL THEN
        EXECUTE 'LOCK TABLE ' || tables || ' IN ACCESS EXCLUSIVE MODE';
    END IF;
END
$$;
SQL
      for f in "${sql_files[@]}"; do cat "$f"; echo; done
      cat <<SQL
CREATE SCHEMA IF NOT EXISTS internal;
CREATE TABLE IF NOT EXISTS internal.applied_sql (
    id         boolean PRIMARY KEY DEFAULT true CHECK (id),
    sql_hash   text NOT NULL,
    applied_at timestamptz NOT NULL DEFAULT now()
);
REVOKE ALL ON internal.applied_sql FROM PUBLIC;
INSERT INTO internal.applied_sql (sql_hash) VALUES ('$sql_hash')
    ON CONFLICT (id) DO UPDATE SET sql_hash = EXCLUDED.sql_hash, applied_at = now();
NOTIFY pgrst, 'reload schema';
COMMIT;
SQL
    } | psql_pg -d korvanta >"$state/sql-apply.log" 2>&1; then
      break
    fi
    if [ "$attempt" -lt 50 ] && grep -qE 'lock timeout|deadlock detected' "$state/sql-apply.log"; then
      sleep "0.$((RANDOM % 3 + 1))"
      continue
    fi
    echo "start.sh: applying backend/sql failed (nothing of it was kept):" >&2
    grep -E 'ERROR|FATAL' "$state/sql-apply.log" | head -n 5 >&2 || cat "$state/sql-apply.log" >&2
    exit 1
  done
  echo "start.sh: applied backend/sql (attempt $attempt)"
fi

# 5. The gateway.
pid="$(korvanta_gateway_pid "$state" || true)"
running_url="$(grep -E '^SUPABASE_URL=' "$state/backend.env" 2>/dev/null | cut -d= -f2- || true)"
if [ -n "$pid" ] && { [ "$gateway" -nt "$state/gateway.pid" ] || [ "$running_url" != "http://$host:$port" ] ||
                     [ "$storage_url_changed" = 1 ]; }; then
  echo "start.sh: the gateway was rebuilt or is asked for another address; restarting it"
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  pid=""
fi
if [ -n "$pid" ]; then
  # Already running: the apply above told it to re-read the catalogue when the SQL changed.
  :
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
