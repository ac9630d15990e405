#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each briefly over its seed corpus,
# so a decoder that crashes on outside bytes is caught in every test run.
set -euo pipefail
cd "$(dirname "$0")/../.."
SECONDS_PER_TARGET=${FUZZ_SECONDS:-4}
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQUILLROW_BUILD_FUZZ=ON \
  -DQUILLROW_BUILD_CLIENT=OFF -DQUILLROW_BUILD_TESTS=OFF -DQUILLROW_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz -j "$(nproc)" >/dev/null
for src in fuzz/*_fuzz.cpp; do
  name=$(basename "$src" .cpp)
  corpus=fuzz/corpus/$name
  work=$(mktemp -d)
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/ 2>/dev/null || true
  echo "fuzzing $name for ${SECONDS_PER_TARGET}s"
  ./build-fuzz/fuzz/"$name" -max_total_time="$SECONDS_PER_TARGET" -max_len=65536 -print_final_stats=0 "$work" 2>"$work.log" \
    || { tail -n 40 "$work.log"; exit 1; }
  rm -rf "$work" "$work.log"
done
