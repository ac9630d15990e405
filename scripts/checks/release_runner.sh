#!/usr/bin/env bash
# Builds the headless runner with g++ and the flags ./scripts/run builds the game with (-O3) and
# plays against it what plays long matches:
# - every fixture match must print its committed checksum and game-over lines. The test command's
#   own build (clang, -O1, under the sanitizers) checks the same fixtures in its unit tests, so
#   every run holds the simulation in lockstep across two compilers and optimisation levels;
# - the whole-program tests labelled long_match (Stress Tests of bots at their cap), which take
#   minutes under the sanitizers and are left out of that run.
# With --update, only rewrites the expected fixture files from this build.
# Only the runner is built here: that each source compiles on its own and each target as one
# batch is sources_alone.sh's check.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/quiet_build.sh
FIXTURES=tools/headless/fixtures
JOBS=${JOBS:-$(nproc)}
update=0
[ "${1:-}" = "--update" ] && update=1

dir=build/release-runner
cmake -S . -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=Release \
  -DQUILLROW_BUILD_CLIENT=OFF -DQUILLROW_BUILD_TESTS=ON -DQUILLROW_BUILD_BENCH=OFF >/dev/null
quiet_build "release runner: the g++ -O3 build" "$dir" --target quillrow-headless -j "$JOBS" || exit 1
status=0
for args_file in "$FIXTURES"/*.args; do
  name=$(basename "$args_file" .args)
  read -r -a args <"$args_file"
  [ -f "$FIXTURES/$name.jsonl" ] && args+=(--commands "$FIXTURES/$name.jsonl")
  got=$("$dir/tools/quillrow-headless" "${args[@]}" | grep -v '^ticks ')
  expected_file="$FIXTURES/$name.expected"
  if [ "$update" = 1 ]; then
    printf '%s\n' "$got" >"$expected_file"
    continue
  fi
  if ! diff <(printf '%s\n' "$got") "$expected_file" >/dev/null; then
    first=$(diff <(printf '%s\n' "$got") "$expected_file" | head -n 3 | tr '\n' ' ')
    echo "release runner: $name differs in the g++ -O3 build: $first"
    status=1
  fi
done
[ "$update" = 1 ] && exit "$status"
[ "$status" = 0 ] && echo "release runner: all fixtures match in the g++ -O3 build"

log=$dir/ctest.log
if ! ctest --test-dir "$dir" -L long_match -j "$JOBS" --output-on-failure >"$log" 2>&1; then
  grep -E 'Failed|FAIL' "$log" | head -n 40
  echo "release runner: failures above; the whole log is in $log"
  exit 1
fi
echo "release runner: $(grep -E 'tests passed' "$log")"
exit "$status"
