// Memory for long arrays, asked for on huge pages where the system hands them out on request.
//
// Taking in tens of megabytes of fresh memory one 4 KiB page fault at a time can cost more than
// filling it (a long replay's JSON token list, for one). Blocks of at least HUGE_PAGE_BYTES are
// aligned to a huge page and marked for huge pages on Linux; elsewhere, and for smaller blocks,
// this is plain operator new. Only a hint: contents and failure (std::bad_alloc) are the same.
#pragma once

#include <cstddef>

namespace quill {

inline constexpr size_t HUGE_PAGE_BYTES = size_t{2} << 20;

void* allocate_huge_page_bytes(size_t bytes);
// `bytes` as given to allocate_huge_page_bytes.
void free_huge_page_bytes(void* p, size_t bytes) noexcept;

// A standard allocator over the two, for std::vector.
template <typename T>
struct HugePageAllocator {
    using value_type = T;

    HugePageAllocator() = default;
    template <typename U>
    HugePageAllocator(const HugePageAllocator<U>&) {}

    T* allocate(size_t n) { return static_cast<T*>(allocate_huge_page_bytes(n * sizeof(T))); }
    void deallocate(T* p, size_t n) noexcept { free_huge_page_bytes(p, n * sizeof(T)); }

    template <typename U>
    bool operator==(const HugePageAllocator<U>&) const { return true; }
};

}  // namespace quill
