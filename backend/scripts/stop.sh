#!/usr/bin/env bash
# Stops the local development backend started with start.sh: bash backend/scripts/stop.sh <statedir>
set -euo pipefail
# shellcheck source=common.sh
. "$(dirname "${BASH_SOURCE[0]}")/common.sh" || exit 2
korvanta_require_args 1 "<statedir>" "$@" || exit 2
[ -d "$1" ] || exit 0
state="$(cd "$1" && pwd)"

pid="$(korvanta_gateway_pid "$state" || true)"
if [ -n "$pid" ]; then
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then kill -9 "$pid" 2>/dev/null || true; fi
fi
rm -f "$state/gateway.pid"

if [ -f "$state/pgdata/PG_VERSION" ]; then
  pgbin="$(korvanta_pg_bindir)"
  if korvanta_as_pg "$pgbin/pg_ctl" -D "$state/pgdata" status >/dev/null 2>&1; then
    korvanta_as_pg "$pgbin/pg_ctl" -D "$state/pgdata" -m fast -w -t 60 stop >/dev/null
  fi
fi
echo "stop.sh: backend in $state stopped"
