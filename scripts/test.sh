#!/usr/bin/env bash
# The one test command: installs what is missing, builds everything and runs every test suite
# (native unit and screen tests, server tests on SQLite and PostgreSQL, the shell under Xvfb,
# browser journeys in headless Chromium, bounded fuzzing).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
start=$(date +%s)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
mkdir -p "$root/build/artifacts"
cd "$root/build/native"
ctest --output-on-failure -j "$(nproc)" --timeout 900
# One naming convention (clang-tidy over the native build's translation units).
"$root/scripts/lint.sh"
# The native suites once more under AddressSanitizer and UndefinedBehaviorSanitizer.
"$root/scripts/sanitize.sh"
echo "test: all suites passed in $(( $(date +%s) - start )) s"
