#!/usr/bin/env bash
# The native test suites (front end, server, tools) again, built with AddressSanitizer and
# UndefinedBehaviorSanitizer in build/sanitize. Browser, shell, wasm and end-to-end suites and the
# fuzz run (which has its own sanitizers) stay in the main build, and the benchmarks are not built.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/sanitize"
TALLYWISE_BUILD_DIR="$build" "$root/scripts/build.sh" -DTALLYWISE_SANITIZE=ON -DTALLYWISE_BUILD_FRONTEND_WASM=OFF \
  -DTALLYWISE_BUILD_SHELL=OFF -DTALLYWISE_BUILD_BENCHMARKS=OFF -DTALLYWISE_BUILD_END_TO_END=OFF
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 900 -E '^(e2e|wasm|shell)\.|fuzz|bench'
