#!/usr/bin/env bash
# Runs each libFuzzer target briefly over its seed corpus, so a decoder that crashes on outside
# bytes is caught in every test run. The targets are part of the test command's one build
# (built here when out of date); they run side by side, one per core.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/sanitized_build.sh
SECONDS_PER_TARGET=${FUZZ_SECONDS:-4}
JOBS=${JOBS:-$(nproc)}
targets=()
for src in fuzz/*_fuzz.cpp; do targets+=("$(basename "$src" .cpp)"); done
sanitized_build "${targets[@]}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Runs one target on a copy of its corpus; its log is kept only when it fails.
fuzz_one() {
  local name=$1 corpus=fuzz/corpus/$1
  mkdir -p "$work/$name"
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work/$name"/ 2>/dev/null || true
  if "./$SANITIZED_BUILD/fuzz/$name" -max_total_time="$SECONDS_PER_TARGET" -max_len=65536 -print_final_stats=0 \
    "$work/$name" >"$work/$name.log" 2>&1; then
    rm -f "$work/$name.log"
  else
    echo "fuzzing $name failed"
  fi
}

running=0
for name in "${targets[@]}"; do
  echo "fuzzing $name for ${SECONDS_PER_TARGET}s"
  fuzz_one "$name" &
  running=$((running + 1))
  if [ "$running" -ge "$JOBS" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait
status=0
for log in "$work"/*.log; do
  [ -e "$log" ] || continue
  echo "== $(basename "$log" .log)"
  tail -n 40 "$log"
  status=1
done
exit "$status"
