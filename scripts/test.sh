#!/usr/bin/env bash
# The one test command: installs what is missing, builds everything and runs every test suite
# (native unit and screen tests, server tests on SQLite and PostgreSQL, the shell under Xvfb,
# browser journeys in headless Chromium, bounded fuzzing). Ends with the time of each phase.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
start=$(date +%s)
phases=()
# Runs one phase and notes how long it took; a failing phase ends the run with the phases so far.
phase() {
  local name=$1 begun status=0
  shift
  begun=$(date +%s)
  "$@" || status=$?
  phases+=("$(printf '%-22s %5d s' "$name" $(( $(date +%s) - begun )))")
  if [ "$status" -ne 0 ]; then
    printf 'test: %s failed\n' "$name"
    printf '  %s\n' "${phases[@]}"
    exit "$status"
  fi
}
run_ctest() {
  mkdir -p "$root/build/artifacts"
  (cd "$root/build/native" && ctest --output-on-failure -j "$(nproc)" --timeout 900)
}
phase "set-up" "$root/scripts/setup.sh"
phase "build" "$root/scripts/build.sh"
phase "ctest" run_ctest
# One naming convention (clang-tidy over the native build's translation units).
phase "lint" "$root/scripts/lint.sh"
# The native suites once more under AddressSanitizer and UndefinedBehaviorSanitizer.
phase "sanitizer build+run" "$root/scripts/sanitize.sh"
echo "test: all suites passed in $(( $(date +%s) - start )) s"
printf '  %s\n' "${phases[@]}"
