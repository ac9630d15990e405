#!/usr/bin/env bash
# Builds the headless runner with g++ and the flags ./scripts/run builds the game with (-O3) and
# checks that every fixture match prints its committed checksum and game-over lines there. The
# test command's own build (clang, -O1, under the sanitizers) checks the same fixtures in its unit
# tests, so every run holds the simulation in lockstep across two compilers and optimisation
# levels. With --update, rewrites the expected files from this build.
# Only the runner is built here: that each source compiles on its own and each target as one
# batch is sources_alone.sh's check.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/quiet_build.sh
FIXTURES=tools/headless/fixtures
JOBS=${JOBS:-$(nproc)}
update=0
[ "${1:-}" = "--update" ] && update=1

dir=build/determinism/gxx-release
cmake -S . -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=Release \
  -DQUILLROW_BUILD_CLIENT=OFF -DQUILLROW_BUILD_TESTS=OFF -DQUILLROW_BUILD_BENCH=OFF >/dev/null
quiet_build "determinism: the g++ -O3 build" "$dir" --target quillrow-headless -j "$JOBS" || exit 1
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
    echo "determinism: $name differs in the g++ -O3 build: $first"
    status=1
  fi
done
[ "$status" = 0 ] && [ "$update" = 0 ] && echo "determinism: all fixtures match in the g++ -O3 build"
exit "$status"
