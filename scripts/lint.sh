#!/usr/bin/env bash
# One naming convention across the tree: clang-tidy's identifier-naming check (.clang-tidy) over
# every translation unit of the native build: front end, server, desktop shell, build tools,
# tests, benchmarks.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/native"
log="$build/clang-tidy.log"
if ! run-clang-tidy -quiet -p "$build" -j "$(nproc)" \
    "^$root/(lib|routes|components|app|i18n|server|shell|tools|bench|tests)/" > "$log" 2>&1 ||
    grep -qE "(error|warning): " "$log"; then
  grep -E "(error|warning): " "$log" | sed -E 's/\x1b\[[0-9;]*m//g' | sort -u
  echo "lint: naming check failed (full output in $log)"
  exit 1
fi
echo "lint: naming check clean"
# One layout: every tracked C++ file as .clang-format writes it.
cd "$root"
if ! git ls-files '*.cpp' '*.h' '*.cc' | xargs clang-format --dry-run -Werror 2> "$build/clang-format.log"; then
  grep -E "error:" "$build/clang-format.log" | cut -d: -f1 | sort -u
  echo "lint: these files are not formatted (run: clang-format -i FILE)"
  exit 1
fi
echo "lint: layout clean"
