#!/usr/bin/env bash
# Runs the benchmarks (never part of the test command) and prints their figures.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh"
NODE_PATH=/usr/share/nodejs cmake --build "$root/build/wasm" --target view_list_bench_page
echo "== view: 10,000-row list, native (headless document)"
"$root/build/native/bench/view/view_list_bench"
echo "== view: 10,000-row list, headless Chromium"
node "$root/bench/view/browser/run.mjs" "$root/build/wasm/bench-dist"
if [ -x "$root/build/native/server/server_load_bench" ]; then
  echo "== server: load on loopback"
  "$root/build/native/server/server_load_bench"
fi
