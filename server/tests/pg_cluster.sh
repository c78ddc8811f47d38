#!/usr/bin/env bash
# Starts or stops a throwaway PostgreSQL cluster on loopback for the server's tests.
#   pg_cluster.sh start STATE_DIR   initdb in a fresh temporary directory, start on a free port,
#                                   write a libpq connection string to STATE_DIR/conninfo
#   pg_cluster.sh stop STATE_DIR    stop the cluster and remove its files
# initdb refuses to run as root, so as root the cluster belongs to the "postgres" user that
# Debian's postgresql package creates.
set -euo pipefail
cmd=${1:?start or stop}
state=${2:?state directory}
bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -x "$bindir/initdb" ] || { echo "pg_cluster: PostgreSQL server binaries not found" >&2; exit 1; }

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

stop_cluster() {
  [ -f "$state/datadir" ] || return 0
  local data
  data=$(cat "$state/datadir")
  if [ -d "$data/pgdata" ]; then
    as_owner "$bindir/pg_ctl" -D "$data/pgdata" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$data"
  rm -f "$state/datadir" "$state/conninfo"
}

case "$cmd" in
  start)
    mkdir -p "$state"
    stop_cluster
    data=$(mktemp -d /tmp/tallywise-pg.XXXXXX)
    echo "$data" > "$state/datadir"
    [ "$(id -u)" -eq 0 ] && chown postgres: "$data"
    as_owner "$bindir/initdb" -D "$data/pgdata" -U postgres -A trust -E UTF8 --no-sync >"$data/initdb.log" 2>&1 \
      || { cat "$data/initdb.log" >&2; exit 1; }
    port=
    for p in $(shuf -i 20000-60000 -n 50); do
      if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then port=$p; break; fi
    done
    [ -n "$port" ] || { echo "pg_cluster: no free port" >&2; exit 1; }
    as_owner "$bindir/pg_ctl" -D "$data/pgdata" -l "$data/server.log" -w -t 60 \
      -o "-c listen_addresses=127.0.0.1 -p $port -k $data -c fsync=off -c max_connections=200" start >/dev/null \
      || { cat "$data/server.log" >&2; exit 1; }
    echo "host=127.0.0.1 port=$port dbname=postgres user=postgres" > "$state/conninfo"
    echo "pg_cluster: PostgreSQL running on 127.0.0.1:$port"
    ;;
  stop)
    stop_cluster
    ;;
  *)
    echo "usage: $0 start|stop STATE_DIR" >&2
    exit 2
    ;;
esac
