// Memory for long arrays, asked for on huge pages where the system hands them out on request.
#include "core/huge_pages.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace quill {
namespace {

// Blocks on either side of the huge-page size hold what is written, and growing a vector across
// it moves the contents along (each block is freed the way it was taken).
TEST(HugePageAllocator, BlocksBelowAndAboveTheHugePageSizeHoldTheirContents) {
    const size_t counts[] = {1, 1000, HUGE_PAGE_BYTES / sizeof(uint64_t) - 1, HUGE_PAGE_BYTES / sizeof(uint64_t),
                             3 * HUGE_PAGE_BYTES / sizeof(uint64_t) + 5};
    for (size_t count : counts) {
        SCOPED_TRACE(count);
        std::vector<uint64_t, HugePageAllocator<uint64_t>> v(count);
        for (size_t i = 0; i < count; ++i) v[i] = i * 0x9E3779B97F4A7C15ull;
        for (size_t i = 0; i < count; ++i) ASSERT_EQ(v[i], i * 0x9E3779B97F4A7C15ull);
    }
    std::vector<uint32_t, HugePageAllocator<uint32_t>> grown;
    const size_t past = 2 * HUGE_PAGE_BYTES / sizeof(uint32_t);
    for (uint32_t i = 0; i < past; ++i) grown.push_back(i);
    for (uint32_t i = 0; i < past; ++i) ASSERT_EQ(grown[i], i);
    grown.shrink_to_fit();
    EXPECT_EQ(grown.back(), past - 1);
}

}  // namespace
}  // namespace quill
