#!/usr/bin/env bash
# Runs the benchmarks (never part of the test command) and prints their figures.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# The same set-up as the test command: packages, and the browser driver (playwright-core) that
# the Chromium half loads from tests/e2e.
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
NODE_PATH=/usr/share/nodejs cmake --build "$root/build/wasm" --target view_list_bench_page encrypted_item_bench_page
echo "== view, natively (headless document)"
"$root/build/native/bench/view/view_list_bench"
echo "== ledger snapshot, natively: reading and writing 100,000 transactions"
"$root/build/native/bench/ledger_model/ledger_snapshot_bench"
echo "== encrypted items, natively (OpenSSL): a 30 MB JSON value written and read through SecureJsonStorage"
"$root/build/native/bench/storage/encrypted_item_bench"
echo "== encrypted items, headless Chromium (Web Crypto, spark-md5): the same 30 MB value, cipher and Base64"
node "$root/bench/storage/browser/run.mjs" "$root/build/wasm/item-bench-dist"
echo "== view, headless Chromium: the table against hand-written DOM code in the same page"
node "$root/bench/view/browser/run.mjs" "$root/build/wasm/bench-dist"
if [ -x "$root/build/native/server/server_load_bench" ]; then
  echo "== server: load on loopback"
  "$root/build/native/server/server_load_bench"
fi
