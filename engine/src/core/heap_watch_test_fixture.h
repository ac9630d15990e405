// What the heap holds while a test's code runs: the engine tests' operator new counts this
// thread's allocations and the bytes they keep live (core/heap_watch_test.cpp).
#pragma once

#include <cstddef>

namespace quill {

struct HeapFigures {
    size_t allocations = 0;
    size_t largest = 0;     // the largest single allocation
    size_t peak_bytes = 0;  // live bytes at their highest, above where counting started
};

// Counts this thread's allocations from here until heap_watch_stop().
void heap_watch_start();
HeapFigures heap_watch_stop();

// Runs `f` under the watch.
template <typename F>
HeapFigures heap_figures_of(F&& f) {
    heap_watch_start();
    f();
    return heap_watch_stop();
}

}  // namespace quill
