#!/usr/bin/env bash
# The edit loop: rebuilds the native test binary (or the targets named) and a development build of
# the front end, side by side. The development build lives in build/wasm-dev, configured here on
# first use: the same program without link-time and whole-module optimisation, so that a module
# links in seconds. Serve its page with `tallywise-server --web-root build/wasm-dev/dist`. The
# test command builds and tests the optimised module in build/wasm as before.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export NODE_PATH=/usr/share/nodejs
[ -f "$root/build/native/build.ninja" ] || "$root/scripts/build.sh"
dev="$root/build/wasm-dev"
# Both builds read the translation tables through the native build's compiler.
cmake --build "$root/build/native" --target i18n_compiler
if [ ! -f "$dev/build.ninja" ]; then
  cmake -S "$root" -B "$dev" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALLYWISE_WASM_DEV=ON \
    -DCMAKE_TOOLCHAIN_FILE=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake \
    -DTALLYWISE_I18N_COMPILER="$root/build/native/tools/i18n_compiler/i18n_compiler"
fi
jobs=$(nproc)
cmake --build "$root/build/native" --parallel "$jobs" --target "${@:-frontend_tests}" &
native=$!
cmake --build "$dev" --parallel "$jobs" --target frontend_dist &
wasm=$!
status=0
wait "$native" || status=$?
wait "$wasm" || status=$?
exit "$status"
