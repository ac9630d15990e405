#!/usr/bin/env bash
# Builds what ./scripts/run ships with g++ and the flags ./scripts/run uses (Release, -O3): the
# game, the headless runner and the unpacking tool, and the engine's unit tests beside them, then
# runs in that build:
# - every engine unit test, whole: every row of every table (the sanitized run checks a sample
#   of the large ones), so the simulation is tested in the code the game ships;
# - every fixture match, which must print its committed checksum and game-over lines. The test
#   command's own build (clang, -O1, under the sanitizers) checks the same fixtures, so every run
#   holds the simulation in lockstep across two compilers and optimisation levels;
# - the whole-program tests labelled long_match (Stress Tests of bots at their cap, and the window
#   test that watches a whole Standard match at speed 64 in the shipped program), which take
#   minutes under the sanitizers and are left out of that run.
# Each library and program compiles as one unity batch (test sources in batches of sixteen), so
# two file-local names alike anywhere in a target fail here, as a later build whose batches
# shifted would; every source compiling on its own is sources_alone.sh's check.
# With --update, only rewrites the expected fixture files from this build.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/quiet_build.sh
FIXTURES=tools/headless/fixtures
JOBS=${JOBS:-$(nproc)}
update=0
[ "${1:-}" = "--update" ] && update=1

dir=build/release
# A folder left by the runner-only build of before starts over.
if [ -f "$dir/CMakeCache.txt" ] && ! grep -q '^QUILLROW_BUILD_CLIENT:BOOL=ON' "$dir/CMakeCache.txt"; then
  rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
fi
cmake -S . -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_UNITY_BUILD_BATCH_SIZE=0 -DQUILLROW_BUILD_CLIENT=ON -DQUILLROW_BUILD_TESTS=ON \
  -DQUILLROW_BUILD_BENCH=OFF -DQUILLROW_TEST_SHARDS="$JOBS" >/dev/null
if ! quiet_build "release build: g++ -O3" "$dir" -j "$JOBS" \
  --target quillrow-rts quillrow-headless quillrow-unpack-update engine_tests; then
  echo "(each target compiles as one batch here: two file-local names alike in one target clash)"
  exit 1
fi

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
    echo "release build: $name differs in the g++ -O3 build: $first"
    status=1
  fi
done
[ "$update" = 1 ] && exit "$status"
[ "$status" = 0 ] && echo "release build: all fixtures match in the g++ -O3 build"

# run_ctest WHAT LOG [ctest selection...]
run_ctest() {
  local what=$1 log=$2
  shift 2
  if ! ctest --test-dir "$dir" -j "$JOBS" --output-on-failure "$@" >"$log" 2>&1; then
    grep -E 'Failed|FAIL' "$log" | head -n 40
    echo "release build: $what failed above; the whole log is in $log"
    return 1
  fi
  echo "release build: $what: $(grep -E 'tests passed' "$log")"
}
run_ctest "the engine's unit tests, whole" "$dir/engine-tests.log" -R '^engine_tests_shard[0-9]+$' || status=1
run_ctest "the long matches" "$dir/long-match.log" -L long_match || status=1
exit "$status"
