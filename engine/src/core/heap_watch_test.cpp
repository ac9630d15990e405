// The engine tests' counting operator new, read through core/heap_watch_test_fixture.h: how many
// allocations a piece of code makes, the largest, and the high-water mark of the bytes it holds.
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/heap_watch_test_fixture.h"

namespace {
thread_local bool counting = false;
thread_local size_t allocations = 0;
thread_local size_t largest = 0;
thread_local int64_t live = 0;
thread_local int64_t peak = 0;

void count_allocation(size_t n) {
    if (!counting) return;
    allocations += 1;
    if (n > largest) largest = n;
    live += static_cast<int64_t>(n);
    if (live > peak) peak = live;
}
// A block made before counting began is charged nothing when freed: live never goes below zero.
void count_free(size_t n) {
    if (counting) live = std::max<int64_t>(0, live - static_cast<int64_t>(n));
}
}  // namespace

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUILL_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUILL_SANITIZER_ALLOCATOR 1
#endif
#endif

#if defined(QUILL_SANITIZER_ALLOCATOR)
#include <sanitizer/allocator_interface.h>
// AddressSanitizer and ThreadSanitizer bring their own operator new and delete (ASan checks that
// they pair up); their allocator calls these hooks instead.
extern "C" void __sanitizer_malloc_hook(const volatile void*, size_t n) { count_allocation(n); }
extern "C" void __sanitizer_free_hook(const volatile void* p) {
    if (counting && p != nullptr) count_free(__sanitizer_get_allocated_size(const_cast<const void*>(p)));
}
#else
// GCC sees the replaced operator new inlined into std::allocator and takes the matching
// std::free for a mismatch; both sides here are malloc and free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
void* allocate(size_t n) {
    void* p = std::malloc(n == 0 ? 1 : n);
    if (p == nullptr) throw std::bad_alloc();
    count_allocation(malloc_usable_size(p));
    return p;
}
void* allocate_aligned(size_t n, std::align_val_t align) {
    const auto a = static_cast<size_t>(align);
    void* p = std::aligned_alloc(a, (std::max<size_t>(n, 1) + a - 1) / a * a);
    if (p == nullptr) throw std::bad_alloc();
    count_allocation(malloc_usable_size(p));
    return p;
}
void release(void* p) noexcept {
    if (p != nullptr) count_free(malloc_usable_size(p));
    std::free(p);
}
}  // namespace

void* operator new(size_t n) { return allocate(n); }
void* operator new[](size_t n) { return allocate(n); }
void operator delete(void* p) noexcept { release(p); }
void operator delete(void* p, size_t) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete[](void* p, size_t) noexcept { release(p); }
void* operator new(size_t n, std::align_val_t a) { return allocate_aligned(n, a); }
void* operator new[](size_t n, std::align_val_t a) { return allocate_aligned(n, a); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { release(p); }
#endif

namespace quill {

void heap_watch_start() {
    allocations = 0;
    largest = 0;
    live = 0;
    peak = 0;
    counting = true;
}

HeapFigures heap_watch_stop() {
    counting = false;
    return HeapFigures{allocations, largest, static_cast<size_t>(peak)};
}

namespace {

// The watch itself: a block held counts while it lives, a block freed no longer does, and what
// was made before counting began is not charged to the code watched.
TEST(HeapWatch, CountsTheHighWaterMarkOfLiveBytes) {
    auto before = std::make_unique<std::vector<char>>(size_t{1} << 20);
    const HeapFigures f = heap_figures_of([&] {
        before.reset();
        { const std::vector<char> a(size_t{4} << 20); }
        const std::vector<char> b(size_t{2} << 20);
        const std::vector<char> c(size_t{2} << 20);
    });
    EXPECT_EQ(f.allocations, 3u);
    EXPECT_GE(f.largest, size_t{4} << 20);
    EXPECT_GE(f.peak_bytes, size_t{4} << 20);
    EXPECT_LT(f.peak_bytes, size_t{5} << 20);
}

}  // namespace
}  // namespace quill
