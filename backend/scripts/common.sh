# Shared by start.sh, stop.sh and status.sh (sourced, not run).
# The cluster lives in <statedir>/pgdata and listens only on a unix socket in <statedir>/run,
# so it never clashes with a system cluster or with another state folder.

KORVANTA_PG_PORT=54329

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
