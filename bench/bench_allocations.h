// Heap allocations made so far by the benchmark program (its operator new counts them).
#pragma once

#include <cstdint>

namespace quill {

// Shared by the engine and client benchmarks that check a steady tick or frame allocates
// (almost) nothing; the counting operator new lives in bench_allocations_bench.cpp, which each
// benchmark program compiles once.
uint64_t allocations_so_far();

}  // namespace quill
