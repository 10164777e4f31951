# Shared by start.sh, stop.sh and status.sh (sourced, not run).
# The cluster lives in <statedir>/pgdata and listens only on a unix socket in <statedir>/run,
# so it never clashes with a system cluster or with another state folder.

# The checkout this file belongs to.
korvanta_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

# korvanta_require_args <count> <usage> "$@": the script's usage line and status 2 when it was
# given fewer than <count> arguments.
korvanta_require_args() {
  local count="$1" usage="$2"
  shift 2
  if [ $# -lt "$count" ]; then
    echo "usage: $0 $usage" >&2
    return 2
  fi
}

# The cluster's port number: it only names the socket file (the cluster has no TCP listener).
KORVANTA_PG_PORT="${KORVANTA_PG_PORT:-54329}"
case "$KORVANTA_PG_PORT" in
  ''|*[!0-9]*) echo "backend: KORVANTA_PG_PORT must be a port number, not \"$KORVANTA_PG_PORT\"" >&2; return 1 ;;
esac
if [ "$KORVANTA_PG_PORT" -lt 1 ] || [ "$KORVANTA_PG_PORT" -gt 65535 ]; then
  echo "backend: KORVANTA_PG_PORT must be between 1 and 65535" >&2
  return 1
fi

korvanta_pg_bindir() {
  local dir=""
  if command -v pg_config >/dev/null 2>&1; then dir="$(pg_config --bindir 2>/dev/null || true)"; fi
  if [ -z "$dir" ] || [ ! -x "$dir/initdb" ]; then
    dir="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)"
  fi
  if [ -z "$dir" ] || [ ! -x "$dir/initdb" ]; then
    echo "backend: PostgreSQL server programs not found (apt-get install postgresql)" >&2
    return 1
  fi
  echo "$dir"
}

# PostgreSQL refuses to run as root: as root the cluster belongs to the user "postgres".
korvanta_as_pg() {
  if [ "$(id -u)" = 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

# The gateway's pid when it is running (and really is our gateway), else nothing.
korvanta_gateway_pid() {
  local pidfile="$1/gateway.pid" pid
  [ -f "$pidfile" ] || return 1
  pid="$(cat "$pidfile" 2>/dev/null || true)"
  case "$pid" in ''|*[!0-9]*) return 1 ;; esac
  [ -r "/proc/$pid/cmdline" ] || return 1
  tr '\0' ' ' < "/proc/$pid/cmdline" | grep -q "korvanta_gateway" || return 1
  echo "$pid"
}

# A KEY from the config file, overridden by KORVANTA_<KEY> in the environment.
korvanta_setting() {
  local key="$1" file="$2" env="KORVANTA_$1"
  if [ -n "${!env:-}" ]; then echo "${!env}"; return; fi
  grep -E "^${key}=" "$file" | tail -n 1 | cut -d= -f2- | sed -e 's/^"\(.*\)"$/\1/' -e "s/^'\(.*\)'$/\1/"
}

# True when the gateway at host:port answers GET /health with 200. Plain bash (no curl needed).
korvanta_health() {
  local host="$1" port="$2" line=""
  { exec 3<>"/dev/tcp/$host/$port"; } 2>/dev/null || return 1
  printf 'GET /health HTTP/1.1\r\nHost: %s\r\nConnection: close\r\n\r\n' "$host" >&3 2>/dev/null || { exec 3>&-; return 1; }
  IFS= read -r -t 2 line <&3 || true
  exec 3>&-
  [[ "$line" == "HTTP/1.1 200"* ]]
}

# True when something accepts connections on host:port.
korvanta_port_busy() {
  { exec 3<>"/dev/tcp/$1/$2"; } 2>/dev/null || return 1
  exec 3>&-
  return 0
}

# A loopback port that nothing listens on now, picked at random below the kernel's range of
# outgoing ports (so no outgoing connection takes it meanwhile). Prints it; fails when none found.
korvanta_free_port() {
  local host="$1" port
  for _ in $(seq 1 200); do
    port=$((20000 + RANDOM % 12000))
    if ! korvanta_port_busy "$host" "$port"; then
      echo "$port"
      return 0
    fi
  done
  echo "backend: found no free port on $host" >&2
  return 1
}
