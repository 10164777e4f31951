#!/usr/bin/env bash
# Runs the database's own checks (row rules, procedures, counters, realtime notifications) against
# the started local backend, as its superuser over the cluster's private socket.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
env_file="${KORVANTA_BACKEND_ENV:-}"
if [ -z "$env_file" ] || [ ! -f "$env_file" ]; then
  if [ "${KORVANTA_BACKEND_REQUIRED:-}" = 1 ]; then
    echo "sql_checks: no local backend (KORVANTA_BACKEND_ENV names no file), but the test command requires it" >&2
    exit 1
  fi
  echo "sql_checks: no local backend (KORVANTA_BACKEND_ENV is unset); skipped"
  exit 77
fi
setting() { grep -m1 "^$1=" "$env_file" | cut -d= -f2-; }
host="$(setting PGHOST)"
port="$(setting PGPORT)"
# shellcheck source=../../backend/scripts/common.sh
source "$root/backend/scripts/common.sh"
# The file is read by this shell, so the database user needs no access to the source tree.
korvanta_as_pg psql -X -q -v ON_ERROR_STOP=1 -h "$host" -p "$port" -U postgres -d korvanta \
  < "$root/backend/sql/tests/checks.sql"
echo "sql_checks: every database check passed"
