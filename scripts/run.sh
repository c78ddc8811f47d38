#!/usr/bin/env bash
# Runs Tallywise: installs what is missing, builds, starts the server on loopback with SQLite and
# opens the desktop window. Without a display it serves the same application to a browser.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
bin="$root/build/native"
data="${TALLYWISE_DATA:-$HOME/.local/share/tallywise-server}"
mkdir -p "$data"
"$bin/server/tallywise-server" --port 8787 --data "$data" --web-root "$root/build/wasm/dist" &
server=$!
trap 'kill $server 2>/dev/null; wait $server 2>/dev/null' EXIT
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  # tallywise:// links (from the server's page for the e-mail links) open this build.
  "$root/scripts/install-desktop-entry.sh" "$bin/shell/tallywise" || echo "run: tallywise:// links are not registered"
  "$bin/shell/tallywise"
else
  echo "No display found: open http://localhost:8787/ in a browser (Ctrl+C stops the server)."
  wait $server
fi
