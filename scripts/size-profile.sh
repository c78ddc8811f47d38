#!/usr/bin/env bash
# Where the front end's module spends its bytes: builds the shipped module once more with its
# functions' names (target tallywise_module_profile) and prints code size by function and by
# namespace (scripts/module_size.py; arguments go to it, e.g. --top 100 --depth 3).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ -f "$root/build/wasm/build.ninja" ] || "$root/scripts/build.sh"
NODE_PATH=/usr/share/nodejs cmake --build "$root/build/wasm" --target tallywise_module_profile
python3 "$root/scripts/module_size.py" "$root/build/wasm/size-profile/tallywise.wasm" "$@"
