// The tick's helper threads: one process-wide pool that runs a loop's chunks side by side.
#pragma once

#include <cstddef>
#include <type_traits>

namespace quill {

inline constexpr size_t MAX_TICK_THREADS = 8;

// Threads the tick may use, the caller's own included: set_tick_threads' value, else the
// QUILLROW_TICK_THREADS environment variable (1..8), else the cores this process may run on,
// at most 8.
size_t tick_threads();

// Share of the last few loops' chunks that helpers ran (0 with one thread). On a machine whose
// cores are busy with other programs the caller ends up running most of them itself, so work
// that only pays when split (such as doing a thing twice to avoid ordering) should check this.
double tick_helper_share();

// Forces the thread count (clamped to 1..8); 0 goes back to the default above. Waits for a
// running parallel_chunks to finish and stops the old helpers before the next call starts new ones.
void set_tick_threads(size_t count);

// Loops below this many items run on the calling thread alone: for small matches the hand-off
// costs more than it saves.
inline constexpr size_t PARALLEL_MIN_ITEMS = 512;
// The same for loops whose items take a few nanoseconds each (copies, flag updates).
inline constexpr size_t PARALLEL_MIN_LIGHT_ITEMS = 4096;

namespace detail {
using ChunkFn = void (*)(void* body, size_t begin, size_t end, size_t worker);
// Runs fn over [0, count) in contiguous chunks on the pool; false when it did not (one thread,
// or the pool busy with another caller), and then nothing has run.
bool run_chunks(size_t count, size_t min_items, ChunkFn fn, void* body);
}  // namespace detail

// Calls body(begin, end, worker) over contiguous chunks covering [0, count) exactly once, then
// returns. Chunk bounds depend only on count, min_items and the thread count, but which thread
// runs a chunk is decided as the loop runs (whoever is free takes the next one): worker
// (< tick_threads()) names that thread only for per-thread scratch, and nothing a loop leaves
// behind may depend on it. Chunks run at the same time, so a body may only write what belongs to
// its own items (or its worker's scratch) and must not throw. Runs body(0, count, 0) inline
// below min_items, with one thread, when called from a chunk, or while another caller holds the
// pool.
template <typename Body>
void parallel_chunks(size_t count, size_t min_items, Body&& body) {
    if (count == 0) return;
    if (count >= min_items) {
        using B = std::remove_reference_t<Body>;
        const detail::ChunkFn fn = [](void* b, size_t begin, size_t end, size_t worker) {
            (*static_cast<B*>(b))(begin, end, worker);
        };
        void* b = const_cast<void*>(static_cast<const void*>(&body));
        if (detail::run_chunks(count, min_items, fn, b)) return;
    }
    body(size_t{0}, count, size_t{0});
}

}  // namespace quill
