#!/usr/bin/env bash
# One naming convention across the tree: clang-tidy's identifier-naming check (.clang-tidy) over
# every translation unit of the native build: front end, server, tests, benchmarks. The shell
# and the asset packer still carry older names and join once they are renamed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/native"
log="$build/clang-tidy.log"
if ! run-clang-tidy -quiet -p "$build" -j "$(nproc)" \
    "^$root/(lib|routes|components|app|i18n|server|bench|tests)/" > "$log" 2>&1 ||
    grep -qE "(error|warning): " "$log"; then
  grep -E "(error|warning): " "$log" | sed -E 's/\x1b\[[0-9;]*m//g' | sort -u
  echo "lint: naming check failed (full output in $log)"
  exit 1
fi
echo "lint: naming check clean"
