#!/usr/bin/env bash
# Every build compiles in unity batches, where a batch neighbour can hide a missing include. Here
# clang parses (-fsyntax-only: no code generated) each batched source but the tests on its own,
# the client's and the tools' too, so a missing include fails the test command rather than a later
# build whose batches shifted. Parsing is most of an unoptimised compile, and nothing is linked.
# clang parses a fifth faster with its allocations on huge pages. Two file-local names alike in
# one target are release_build.sh's check: g++ compiles each target there as one batch.
set -euo pipefail
cd "$(dirname "$0")/../.."
JOBS=${JOBS:-$(nproc)}
# Only configured, never built: the batch size 0 writes each target's one batch, whose members
# are the sources to parse, and compile_commands.json gives every target's flags.
cmake -S . -B build/sources-alone -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
  -DCMAKE_BUILD_TYPE=None -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=0 \
  -DQUILLROW_BUILD_TESTS=OFF -DQUILLROW_BUILD_BENCH=OFF >/dev/null
GLIBC_TUNABLES=glibc.malloc.hugetlb=1 python3 scripts/lib/parse_sources.py build/sources-alone "$JOBS"
