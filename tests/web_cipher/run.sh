#!/usr/bin/env bash
# Usage: run.sh <dir of the built check page>. The browser driver is the browser journeys' one.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
e2e="$here/../e2e"
[ -d "$e2e/node_modules/playwright-core" ] || (cd "$e2e" && npm install --no-audit --no-fund --silent)
exec node "$here/run.mjs" "$1"
