#!/usr/bin/env bash
# Configures (once) and builds everything: the wasm front end, the native tests and benchmarks,
# the tools, the server and the shell. One build directory per toolchain: build/native, build/wasm.
# TALLYWISE_BUILD_DIR names another native build (the sanitizer build); arguments go to its first
# configuration.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${TALLYWISE_BUILD_DIR:-$root/build/native}"
# The compiler cache lives outside the checkout, so that a fresh clone on the same machine (as
# CI makes for every run) still finds what earlier builds compiled.
export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/tallywise/ccache}"
# Clones in other directories hit the same entries: paths below the checkout are made relative.
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja "$@"
fi
cmake --build "$build" -j "$(nproc)"
