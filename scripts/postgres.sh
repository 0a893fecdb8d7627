#!/usr/bin/env bash
# A throwaway PostgreSQL server for test runs, from Debian's postgresql package.
#   scripts/postgres.sh start   starts it (unless it runs already) and prints its URL
#   scripts/postgres.sh url     prints the URL of the running server
#   scripts/postgres.sh stop    stops it and deletes its data
# It listens on a free loopback port only, trusts every local connection and has the superuser
# role "cvl". Its data is disposable: fsync is off. CVL_POSTGRES_DIR sets where it lives (default:
# a folder under /tmp for this checkout). As root, the server runs as the "postgres" user.
set -euo pipefail
cd "$(dirname "$0")/.."

state=${CVL_POSTGRES_DIR:-/tmp/cvl-postgres-$(printf '%s' "$PWD" | cksum | cut -d' ' -f1)}
data=$state/data

bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
if [[ -z "$bin" ]]; then
  echo "postgres.sh: PostgreSQL is not installed (apt-get install postgresql)" >&2
  exit 1
fi

# Runs a server program as the user that owns the data.
as_owner() {
  if [[ $(id -u) -eq 0 ]]; then
    (cd / && runuser -u postgres -- "$@")
  else
    "$@"
  fi
}

running() {
  [[ -f "$data/PG_VERSION" && -f "$state/port" ]] && as_owner "$bin/pg_ctl" status -D "$data" >/dev/null 2>&1
}

url() { echo "postgresql://cvl@127.0.0.1:$(cat "$state/port")/postgres"; }

port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

create_cluster() {
  rm -rf "$state"
  if [[ $(id -u) -eq 0 ]]; then
    install -d -o postgres -g postgres -m 0700 "$state"
  else
    install -d -m 0700 "$state"
  fi
  as_owner "$bin/initdb" -D "$data" -U cvl --auth=trust -E UTF8 --locale=C >"$state/initdb.log" 2>&1 || {
    cat "$state/initdb.log" >&2
    return 1
  }
}

start() {
  if running; then
    url
    return
  fi
  [[ -f "$data/PG_VERSION" ]] || create_cluster
  for _ in $(seq 1 20); do
    local port=$((20000 + RANDOM % 40000))
    port_in_use "$port" && continue
    if as_owner "$bin/pg_ctl" start -D "$data" -l "$state/server.log" -w -t 60 -o \
      "-p $port -c listen_addresses=127.0.0.1 -c unix_socket_directories=$state -c fsync=off \
       -c synchronous_commit=off -c full_page_writes=off -c max_connections=300" >/dev/null 2>&1; then
      echo "$port" >"$state/port"
      url
      return
    fi
  done
  echo "postgres.sh: the server did not start; its log:" >&2
  tail -n 20 "$state/server.log" >&2 || true
  return 1
}

stop() {
  if [[ -f "$data/PG_VERSION" ]]; then
    as_owner "$bin/pg_ctl" stop -D "$data" -m fast -w >/dev/null 2>&1 || true
  fi
  rm -rf "$state"
}

case "${1:-}" in
  start) start ;;
  stop) stop ;;
  url)
    if ! running; then
      echo "postgres.sh: no test server is running" >&2
      exit 1
    fi
    url
    ;;
  *)
    echo "usage: scripts/postgres.sh start|stop|url" >&2
    exit 2
    ;;
esac
