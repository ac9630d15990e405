// Memory for long arrays, asked for on huge pages where the system hands them out on request.
#include "core/huge_pages.h"

#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace quill {

namespace {

#if defined(__linux__) && defined(MADV_HUGEPAGE)
constexpr bool HUGE_PAGES_ON_REQUEST = true;
#else
constexpr bool HUGE_PAGES_ON_REQUEST = false;
#endif

bool takes_huge_pages(size_t bytes) { return HUGE_PAGES_ON_REQUEST && bytes >= HUGE_PAGE_BYTES; }

}  // namespace

void* allocate_huge_page_bytes(size_t bytes) {
    if (!takes_huge_pages(bytes)) return ::operator new(bytes);
    const size_t rounded = (bytes + HUGE_PAGE_BYTES - 1) & ~(HUGE_PAGE_BYTES - 1);
    if (rounded < bytes) throw std::bad_alloc();
    // Through operator new, so a test's count of the heap sees it too.
    void* p = ::operator new(rounded, std::align_val_t{HUGE_PAGE_BYTES});
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    madvise(p, rounded, MADV_HUGEPAGE);  // a hint: where it is refused, small pages serve
#endif
    return p;
}

void free_huge_page_bytes(void* p, size_t bytes) noexcept {
    if (takes_huge_pages(bytes)) {
        ::operator delete(p, std::align_val_t{HUGE_PAGE_BYTES});
    } else {
        ::operator delete(p);
    }
}

}  // namespace quill
