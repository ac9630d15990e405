// Heap allocations made so far by the benchmark program (its operator new counts them).
#pragma once

#include <cstdint>

namespace quill {

// Shared by every client benchmark that checks a steady frame allocates nothing; the
// counting operator new lives in bench_allocations_bench.cpp, once per program.
uint64_t allocations_so_far();

}  // namespace quill
