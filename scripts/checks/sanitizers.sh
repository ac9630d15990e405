#!/usr/bin/env bash
# Builds everything with clang in Debug under AddressSanitizer and UndefinedBehaviorSanitizer
# and runs every unit test binary and the headless runner's tests there: any memory error, leak
# or undefined behaviour fails the run. The whole-window tests (Xvfb) stay with the main build.
# Each test binary runs as a few processes (GoogleTest shards) rather than one per case.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/sanitized_build.sh
JOBS=${JOBS:-$(nproc)}
# -fsanitize=address,undefined -fno-sanitize-recover=undefined on everything (see the build).
sanitized_build

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1:strict_init_order=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/checks/sanitizers.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QUILLROW_SANITIZED=1
log=build-sanitize/ctest.log
if ! ctest --test-dir build-sanitize -j "$JOBS" --output-on-failure -E '^e2e_' >"$log" 2>&1; then
  grep -E 'Failed|\*\*\*|ERROR: AddressSanitizer|ERROR: LeakSanitizer|runtime error' "$log" | head -n 40
  echo "sanitizers: failures above; the whole log is in $log"
  exit 1
fi
echo "sanitizers: $(grep -E 'tests passed' "$log")"
