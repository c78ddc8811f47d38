#!/usr/bin/env bash
# One naming convention across the tree: clang-tidy's identifier-naming check (.clang-tidy) over
# every translation unit of the native build: front end, server, desktop shell, build tools,
# tests, benchmarks.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/native"
# Units whose inputs have not changed since they passed are not parsed again (scripts/lint_naming.py).
if ! python3 "$root/scripts/lint_naming.py" --build "$build" --root "$root" \
    --files "^$root/(lib|routes|components|app|i18n|server|shell|tools|bench|tests)/" \
    --cache "${XDG_CACHE_HOME:-$HOME/.cache}/tallywise-lint"; then
  echo "lint: naming check failed"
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
