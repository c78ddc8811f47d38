#!/usr/bin/env bash
# The native test suites (front end, server, tools) again, built with AddressSanitizer and
# UndefinedBehaviorSanitizer in build/sanitize. Browser, shell and wasm suites and the fuzz run
# (which has its own sanitizers) stay in the main build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/sanitize"
export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/tallywise/ccache}"
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DTALLYWISE_SANITIZE=ON -DTALLYWISE_BUILD_FRONTEND_WASM=OFF \
    -DTALLYWISE_BUILD_SHELL=OFF
fi
cmake --build "$build" -j "$(nproc)"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 900 -E '^(e2e|wasm|shell)\.|fuzz|bench'
