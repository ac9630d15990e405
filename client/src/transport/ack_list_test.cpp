// Merging received sequences into ranges.
#include "transport/ack_list.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

// Ranges are half-open [start, end). With {1, 3, 2}, the first two inserts give {1,2} and {3,4};
// inserting 2 joins the previous range and the next one, which leaves {1,4}.
TEST(AckList, MergesInAnyArrivalOrder) {
    const struct { std::vector<uint64_t> seqs; std::vector<AckRange> want; } cases[] = {
        {{3, 4, 5, 9, 10}, {{3, 6}, {9, 11}}},
        {{10, 9, 5, 4, 3}, {{3, 6}, {9, 11}}},
        {{1, 3, 2}, {{1, 4}}},          // fills the hole between two ranges
        {{5, 5, 4, 5}, {{4, 6}}},       // repeats change nothing
        {{0, 7, 3}, {{0, 1}, {3, 4}, {7, 8}}},
        {{7, 6}, {{6, 8}}},
    };
    for (const auto& c : cases) {
        AckList l;
        for (const uint64_t s : c.seqs) l.insert(s);
        const auto got = l.ranges();
        EXPECT_EQ(std::vector<AckRange>(got.begin(), got.end()), c.want);
    }
}

// Only even numbers are inserted, so no two are adjacent and each forms its own range. Ten ranges
// too many means the ten oldest (starts 0 to 18) are dropped from the front, leaving 20 first.
TEST(AckList, DropsTheOldestRangesPastItsBound) {
    AckList l;
    for (uint64_t i = 0; i < AckList::MAX_RANGES + 10; ++i) l.insert(i * 2);
    ASSERT_EQ(l.ranges().size(), AckList::MAX_RANGES);
    EXPECT_EQ(l.ranges().front().start, 20u);
    EXPECT_EQ(l.ranges().back().start, (AckList::MAX_RANGES + 9) * 2);
}

}  // namespace
}  // namespace quill
