#!/usr/bin/env bash
# Starts the server on a free loopback port with a throwaway data directory, serving the built
# front end, and runs the browser journeys against it.
# Usage: run.sh <tallywise-server> <front-end dist>
set -euo pipefail
server_bin=$1
dist=$2
here=$(cd "$(dirname "$0")" && pwd)
[ -d "$here/node_modules/playwright-core" ] || (cd "$here" && npm install --no-audit --no-fund --silent)

data=$(mktemp -d)
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$server_bin" --port "$port" --data "$data" --web-root "$dist" --public-url "http://127.0.0.1:$port" \
  >"$data/server.log" 2>&1 &
server=$!
cleanup() {
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  rm -rf "$data"
}
trap cleanup EXIT

for _ in $(seq 100); do
  curl -fs "http://127.0.0.1:$port/api/health" >/dev/null 2>&1 && break
  sleep 0.1
done
curl -fs "http://127.0.0.1:$port/api/health" >/dev/null || { echo "server did not start:"; cat "$data/server.log"; exit 1; }

node "$here/journeys.mjs" "http://127.0.0.1:$port"
