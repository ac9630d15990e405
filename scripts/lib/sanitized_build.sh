# Sourced by scripts/test and scripts/checks/fuzz.sh: the test command's one build of everything
# (the program, every test, the benchmarks and the libFuzzer targets), with clang in Debug under
# AddressSanitizer and UndefinedBehaviorSanitizer, so every test, the window tests too, runs where
# a memory error, a leak or undefined behaviour fails it. Building it once instead of an optimised
# build beside a sanitized one halves the test command's compile time.
# The code under test is built at -O1, as the sanitizers advise: at -O0 the simulation-heavy tests
# take minutes; the test sources themselves stay at -O0.
# clang's allocations go on huge pages (a sixth less compile time: fewer page faults and TLB
# misses) and lld links when it is there (the sanitized programs are large).
source "$(dirname "${BASH_SOURCE[0]}")/quiet_build.sh"
SANITIZED_BUILD=build

# Usage: sanitized_configure. A build folder left from a build with another compiler starts over.
sanitized_configure() {
  if [ -f "$SANITIZED_BUILD/CMakeCache.txt" ] &&
    ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++' "$SANITIZED_BUILD/CMakeCache.txt"; then
    rm -rf "$SANITIZED_BUILD/CMakeCache.txt" "$SANITIZED_BUILD/CMakeFiles"
  fi
  local linker=()
  command -v ld.lld >/dev/null && linker=(-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld)
  local on_huge_pages="env;GLIBC_TUNABLES=glibc.malloc.hugetlb=1"
  # Each test binary runs as 8 processes (GoogleTest shards) rather than one per case: starting
  # a sanitized process costs more than most cases. A failing shard prints the failing case's name.
  cmake -S . -B "$SANITIZED_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_COMPILER_LAUNCHER="$on_huge_pages" -DCMAKE_CXX_COMPILER_LAUNCHER="$on_huge_pages" "${linker[@]}" \
    -DCMAKE_C_FLAGS=-fno-omit-frame-pointer -DCMAKE_CXX_FLAGS=-fno-omit-frame-pointer \
    -DCMAKE_C_FLAGS_DEBUG="-O1 -gline-tables-only" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -gline-tables-only" \
    -DQUILLROW_BUILD_FUZZ=ON -DQUILLROW_BUILD_BENCH=ON -DQUILLROW_TEST_SHARDS=8 >/dev/null
}

# Usage: sanitized_build [TARGET...] (no target: everything). Builds what is out of date without
# configuring again when the folder is configured (the tests may be running from it).
sanitized_build() {
  [ -f "$SANITIZED_BUILD/build.ninja" ] || sanitized_configure
  quiet_build "the build" "$SANITIZED_BUILD" -j "${JOBS:-$(nproc)}" ${1:+--target "$@"}
}

# The sanitizers' settings for every program the tests start: stop at the first report; leaks of
# the system libraries SDL loads are not ours (sanitizers.supp).
sanitizer_environment() {
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1:strict_init_order=1"
  export LSAN_OPTIONS="suppressions=$PWD/scripts/lib/sanitizers.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  export QUILLROW_SANITIZED=1
}
