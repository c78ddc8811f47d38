#!/usr/bin/env bash
# Runs the benchmarks (never part of the test command) and prints their figures.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# The same set-up as the test command: packages, and the browser driver (playwright-core) that
# the Chromium half loads from tests/e2e.
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
NODE_PATH=/usr/share/nodejs cmake --build "$root/build/wasm" --target bench_pages
echo "== view, natively (headless document)"
"$root/build/native/bench/view/view_list_bench"
echo "== the encrypted ledger copy, natively (OpenSSL): 100,000 generated transactions written and read as the ledger cache does"
"$root/build/native/bench/storage/encrypted_item_bench"
echo "== the encrypted ledger copy, headless Chromium (Web Crypto, spark-md5): each step alone, then the whole item"
node "$root/bench/storage/browser/run.mjs" "$root/build/wasm/item-bench-dist"
echo "== view, headless Chromium: the table against hand-written DOM code in the same page"
node "$root/bench/view/browser/run.mjs" "$root/build/wasm/bench-dist"
if [ -x "$root/build/native/server/server_load_bench" ]; then
  echo "== server: load on loopback"
  "$root/build/native/server/server_load_bench"
  echo "== server: the ledger endpoints with 100,000 transactions, plain and gzip, SQLite and PostgreSQL"
  "$root/build/native/server/server_ledger_bench"
fi
if [ -x "$root/build/native/bench/transport/request_gzip_bench" ]; then
  echo "== the shell bridge's gzip of the ledger's upload: 100,000 generated transactions"
  "$root/build/native/bench/transport/request_gzip_bench"
fi
echo "== ledger snapshot, natively: 100,000 generated transactions (about 30 MB)"
figures=$(mktemp -d)
trap 'rm -rf "$figures"' EXIT
ledger="$figures/ledger-100k.json"
"$root/build/native/bench/ledger_generator/tallywise-ledger-gen" --transactions 100000 --seed 1 -o "$ledger"
"$root/build/native/bench/ledger/ledger_snapshot_bench" --figures "$figures/native.json"
echo "== ledger snapshot, headless Chromium (wasm) against the native figures above"
node "$root/bench/ledger/browser/run.mjs" "$root/build/wasm/ledger-bench-dist" "$ledger" "$figures/native.json"
echo "== ledger merge, natively: two copies of the same ledger, each with 1% of its records changed"
"$root/build/native/bench/ledger/ledger_merge_bench"
echo "== ledger edits, natively: one change to the same 100,000 transactions, beside a copy of the whole ledger"
"$root/build/native/bench/ledger/ledger_edits_bench"
echo "== tallywise-ledger as a whole process on the same ledger"
"$root/build/native/bench/ledger/ledger_process_bench" "$root/build/native/tools/ledger/tallywise-ledger" "$ledger"
echo "== one ledger save of 100,000 transactions through the front end's sync code, against the server on loopback"
"$root/build/native/bench/ledger_sync/ledger_save_bench"
echo "== one ledger save of 100,000 transactions, headless Chromium (wasm, Web Crypto, localStorage, fetch) against the server process"
node "$root/bench/ledger_sync/browser/run.mjs" "$root/build/native/server/tallywise-server" "$root/build/wasm/ledger-save-bench-dist"
