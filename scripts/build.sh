#!/usr/bin/env bash
# Configures (once) and builds everything: the wasm front end, the native tests and benchmarks,
# the tools, the server and the shell. One build directory per toolchain: build/native, build/wasm.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/native"
export CCACHE_DIR="${CCACHE_DIR:-$root/build/ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja "$@"
fi
cmake --build "$build" -j "$(nproc)"
