#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (in the sanitized build the unit tests also run in)
# and runs each briefly over its seed corpus, so a decoder that crashes on outside bytes is
# caught in every test run.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/sanitized_build.sh
SECONDS_PER_TARGET=${FUZZ_SECONDS:-4}
targets=()
for src in fuzz/*_fuzz.cpp; do targets+=("$(basename "$src" .cpp)"); done
sanitized_build "${targets[@]}"
for src in fuzz/*_fuzz.cpp; do
  name=$(basename "$src" .cpp)
  corpus=fuzz/corpus/$name
  work=$(mktemp -d)
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/ 2>/dev/null || true
  echo "fuzzing $name for ${SECONDS_PER_TARGET}s"
  ./build-sanitize/fuzz/"$name" -max_total_time="$SECONDS_PER_TARGET" -max_len=65536 -print_final_stats=0 "$work" 2>"$work.log" \
    || { tail -n 40 "$work.log"; exit 1; }
  rm -rf "$work" "$work.log"
done
