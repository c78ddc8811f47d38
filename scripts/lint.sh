#!/usr/bin/env bash
# One dialect across the tree: the naming convention (clang-tidy's identifier-naming check, over
# every translation unit of the native build) and the layout (.clang-format).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/native"
cd "$root"
mapfile -t sources < <(git ls-files '*.cpp' '*.h' | grep -Ev '(^|/)node_modules/|\.in$')
clang-format --dry-run --Werror "${sources[@]}"
# Only the repository's own translation units; a run prints nothing when all is well.
run-clang-tidy -quiet -p "$build" -j "$(nproc)" "^$root/(lib|routes|components|app|i18n|shell|server|tools|bench|tests)/" \
  > "$build/clang-tidy.log" 2>&1 || { grep -E "error:|warning:" "$build/clang-tidy.log" | sort -u; exit 1; }
