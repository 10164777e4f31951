#!/usr/bin/env bash
# Tells whether the local development backend in <statedir> runs:
#   bash backend/scripts/status.sh <statedir>
# Exit status 0 when the database and the gateway both run, 3 otherwise.
set -uo pipefail
# shellcheck source=common.sh
. "$(dirname "${BASH_SOURCE[0]}")/common.sh" || exit 2
korvanta_require_args 1 "<statedir>" "$@" || exit 2
state="$(cd "$1" 2>/dev/null && pwd || echo "$1")"
ok=0

if [ -f "$state/pgdata/PG_VERSION" ] && pgbin="$(korvanta_pg_bindir)" &&
   korvanta_as_pg "$pgbin/pg_ctl" -D "$state/pgdata" status >/dev/null 2>&1; then
  echo "database: running (socket $state/run, port $KORVANTA_PG_PORT, database korvanta)"
else
  echo "database: stopped"
  ok=3
fi

pid="$(korvanta_gateway_pid "$state" || true)"
if [ -n "$pid" ]; then
  url="$(grep -E '^SUPABASE_URL=' "$state/backend.env" 2>/dev/null | cut -d= -f2-)"
  hostport="${url#http://}"
  if [ -n "$url" ] && korvanta_health "${hostport%%:*}" "${hostport##*:}"; then
    echo "gateway: running (pid $pid, $url)"
  else
    echo "gateway: running (pid $pid) but not answering"
    ok=3
  fi
else
  echo "gateway: stopped"
  ok=3
fi
exit "$ok"
