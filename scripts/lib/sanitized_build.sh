# Sourced by scripts/checks/fuzz.sh and scripts/checks/sanitizers.sh: the one clang Debug build
# under AddressSanitizer and UndefinedBehaviorSanitizer (with libFuzzer's coverage in the
# libraries the fuzz targets link), which holds both the fuzz targets and the unit tests, so the
# test command compiles it once.
# The code under test is built at -O1, as the sanitizers advise: at -O0 the simulation-heavy tests
# take minutes; the test sources themselves stay at -O0.
# Usage: sanitized_build [TARGET...] (no target: everything).
source "$(dirname "${BASH_SOURCE[0]}")/quiet_build.sh"
sanitized_build() {
  cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_FLAGS=-fno-omit-frame-pointer -DCMAKE_CXX_FLAGS=-fno-omit-frame-pointer \
    -DCMAKE_C_FLAGS_DEBUG="-O1 -gline-tables-only" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -gline-tables-only" \
    -DQUILLROW_BUILD_FUZZ=ON -DQUILLROW_BUILD_BENCH=OFF -DQUILLROW_TEST_SHARDS=8 >/dev/null
  quiet_build "the sanitized build" build-sanitize -j "${JOBS:-$(nproc)}" ${1:+--target "$@"}
}
