#!/usr/bin/env bash
# Every build compiles in unity batches, where a batch neighbour can hide a missing include, and
# two file-local names of one target clash only once the batches bring their files together.
# Here clang parses (-fsyntax-only: no code generated) each batched source but the tests on its
# own, the client's and the tools' too, and g++ each target's sources as one batch, so either
# fault fails the test command rather than a later build whose batches shifted. Parsing is most of
# an unoptimised compile, and nothing is linked. g++ is the compiler ./scripts/run builds with and
# the test command's own build is clang's, so every source meets both compilers. clang parses
# the sources alone, the bulk of the work, since it parses a fifth faster with its allocations on
# huge pages.
set -euo pipefail
cd "$(dirname "$0")/../.."
JOBS=${JOBS:-$(nproc)}
# Only configured, never built: the batch size 0 writes each target's one batch, and
# compile_commands.json gives every target's flags.
configure() {
  cmake -S . -B "$1" -G Ninja -DCMAKE_CXX_COMPILER="$2" -DCMAKE_C_COMPILER="$3" \
    -DCMAKE_BUILD_TYPE=None -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=0 \
    -DQUILLROW_BUILD_TESTS=OFF -DQUILLROW_BUILD_BENCH=OFF >/dev/null
}
configure build/sources-alone clang++ clang
configure build/sources-batch g++ gcc
GLIBC_TUNABLES=glibc.malloc.hugetlb=1 python3 scripts/lib/parse_sources.py build/sources-alone build/sources-batch "$JOBS"
