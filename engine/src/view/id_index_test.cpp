#include "view/id_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "core/rng.h"
#include "view/colliding_ids_test_support.h"

namespace quill {
namespace {

TEST(IdIndex, KeepsTheFirstIndexOfAnIdAndForgetsOnReset) {
    IdIndex ix;
    ix.reset(4);
    EXPECT_TRUE(ix.insert(7, 0));
    EXPECT_FALSE(ix.insert(7, 5));
    EXPECT_TRUE(ix.insert(0xffffffffu, 1));
    EXPECT_TRUE(ix.insert(0, 2));
    EXPECT_EQ(ix.find(7), std::optional<uint32_t>(0));
    EXPECT_EQ(ix.find(0xffffffffu), std::optional<uint32_t>(1));
    EXPECT_EQ(ix.find(0), std::optional<uint32_t>(2));
    EXPECT_FALSE(ix.find(8).has_value());
    ix.reset(4);
    EXPECT_FALSE(ix.contains(7));
    EXPECT_FALSE(ix.contains(0));
    EXPECT_EQ(ix.size(), 0u);
}

TEST(IdIndex, FindsNothingBeforeItsFirstReset) {
    const IdIndex ix;
    EXPECT_FALSE(ix.contains(0));
}

// Against a standard map over many resets, with more entries than were asked for (growth) and
// clustered, repeated and random ids.
TEST(IdIndex, AgreesWithAStandardMapAcrossResetsAndGrowth) {
    ChaCha8Rng rng = ChaCha8Rng::seed_from_u64(99);
    IdIndex ix;
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        const size_t asked = static_cast<size_t>(rng.next_u32() % 200);
        const size_t count = asked + static_cast<size_t>(rng.next_u32() % 400);
        ix.reset(asked);
        std::unordered_map<uint32_t, uint32_t> want;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t id = (i % 3 == 0) ? rng.next_u32() : rng.next_u32() % 300;
            EXPECT_EQ(ix.insert(id, i), want.emplace(id, i).second);
        }
        EXPECT_EQ(ix.size(), want.size());
        for (const auto& [id, index] : want) EXPECT_EQ(ix.find(id), std::optional<uint32_t>(index));
        for (uint32_t probe = 300; probe < 400; ++probe)
            if (!want.contains(probe)) {
                EXPECT_FALSE(ix.contains(probe));
            }
    }
}

// Ids picked against a fixed multiplicative hash fill one run of slots, and every lookup walked
// it. No pattern may cost much more than 1, 2, 3, ...: a lookup takes a couple of probes on
// average, and even the longest stays short.
TEST(IdIndex, NoIdPatternMakesLookupsLong) {
    constexpr size_t N = 30000;
    for (const colliding_ids::Pattern& c : colliding_ids::patterns(N)) {
        SCOPED_TRACE(c.name);
        IdIndex ix;
        ix.reset(N);
        for (uint32_t i = 0; i < N; ++i) ASSERT_TRUE(ix.insert(c.ids[i], i));
        size_t total = 0;
        size_t longest = 0;
        for (uint32_t i = 0; i < N; ++i) {
            ASSERT_EQ(ix.find(c.ids[i]), std::optional<uint32_t>(i));
            const size_t p = ix.probes(c.ids[i]);
            total += p;
            longest = std::max(longest, p);
        }
        EXPECT_LE(static_cast<double>(total) / N, 3.0);
        EXPECT_LE(longest, 80u);
    }
}

}  // namespace
}  // namespace quill
