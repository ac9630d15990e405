#!/usr/bin/env bash
# Builds everything with clang in Debug under AddressSanitizer and UndefinedBehaviorSanitizer
# and runs every unit test binary and the headless runner's tests there: any memory error, leak
# or undefined behaviour fails the run. The whole-window tests (Xvfb) stay with the main build.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/sanitized_build.sh
JOBS=${JOBS:-$(nproc)}
# -fsanitize=address,undefined -fno-sanitize-recover=undefined on everything (see the build).
sanitized_build

# SDL's renderer loads the GL driver stack and unloads it again at shutdown; the leak checker
# runs after that and cannot name what the driver kept. Loaded from the start, the libraries stay
# until the process ends, so their allocations stay reachable (or can be named in the
# suppression file, which lists system libraries SDL loads and nothing of ours).
preload=""
for lib in libGLX_mesa.so.0 libGL.so.1 libEGL_mesa.so.0 libEGL.so.1; do
  path=$(ldconfig -p | awk -v lib="$lib" '$1 == lib && /x86-64/ {print $NF; exit}')
  [ -n "$path" ] && preload="$preload:$path"
done
for dri in /usr/lib/x86_64-linux-gnu/dri/swrast_dri.so; do
  [ -f "$dri" ] && preload="$preload:$dri"
done

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1:strict_init_order=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/checks/sanitizers.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QUILLROW_SANITIZED=1
log=build-sanitize/ctest.log
if ! LD_PRELOAD="${preload#:}" ctest --test-dir build-sanitize -j "$JOBS" --output-on-failure -E '^e2e_' >"$log" 2>&1; then
  grep -E 'Failed|\*\*\*|ERROR: AddressSanitizer|ERROR: LeakSanitizer|runtime error' "$log" | head -n 40
  echo "sanitizers: failures above; the whole log is in $log"
  exit 1
fi
echo "sanitizers: $(grep -E 'tests passed' "$log")"
