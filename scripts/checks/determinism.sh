#!/usr/bin/env bash
# Builds the headless runner with g++ and clang++ at -O0 and -O2 and checks that every fixture
# match prints its committed checksum and game-over lines in each build (lockstep across compilers
# and optimisation levels). With --update, rewrites the expected files from the first build.
# Only the runner is built here: that each source compiles on its own and each target as one
# batch is sources_alone.sh's check.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/quiet_build.sh
FIXTURES=tools/headless/fixtures
JOBS=${JOBS:-$(nproc)}
update=0
[ "${1:-}" = "--update" ] && update=1

variants=("g++ -O0" "g++ -O2" "clang++ -O0" "clang++ -O2")
status=0
for variant in "${variants[@]}"; do
  cxx=${variant% *}
  opt=${variant#* }
  dir="build/determinism/${cxx//+/x}${opt}"
  # The main build (g++, -O2 -g) serves as the g++ -O2 variant when it exists.
  if [ "$variant" = "g++ -O2" ] && [ -f build/build.ninja ] &&
    grep -Eq '^CMAKE_CXX_COMPILER:FILEPATH=.*/(c|g)\+\+$' build/CMakeCache.txt &&
    [ "$(readlink -f "$(sed -n 's/^CMAKE_CXX_COMPILER:FILEPATH=//p' build/CMakeCache.txt)")" = "$(readlink -f "$(command -v g++)")" ]; then
    dir=build
  else
    cmake -S . -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=None \
      -DCMAKE_CXX_FLAGS="$opt" -DQUILLROW_BUILD_CLIENT=OFF -DQUILLROW_BUILD_TESTS=OFF \
      -DQUILLROW_BUILD_BENCH=OFF >/dev/null
  fi
  quiet_build "determinism: the $variant build" "$dir" --target quillrow-headless -j "$JOBS" || exit 1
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
      echo "determinism: $name differs in the $variant build: $first"
      status=1
    fi
  done
  [ "$update" = 1 ] && break
done
[ "$status" = 0 ] && [ "$update" = 0 ] && echo "determinism: all fixtures match in ${#variants[@]} builds"
exit "$status"
