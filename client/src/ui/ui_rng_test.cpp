/*
 * Checks the clock seed's arithmetic and the interface generator's determinism. Reseeding with one
 * seed replays its stream, and another seed gives a different one.
 */
#include "ui/ui_rng.h"

#include <gtest/gtest.h>

#include <set>

namespace quill {
namespace {

TEST(UiSeed, NanosecondsSinceEpochOr12345) {
    using namespace std::chrono;
    const system_clock::time_point epoch{};
    EXPECT_EQ(ui_seed_from_clock(epoch), 0u);
    // 3 s plus 5 µs is 3 × 10^9 + 5,000 ns, which is 3,000,005,000.
    EXPECT_EQ(ui_seed_from_clock(epoch + seconds(3) + microseconds(5)), 3'000'005'000u);
    EXPECT_EQ(ui_seed_from_clock(epoch - nanoseconds(1000)), 12345u);
    EXPECT_EQ(ui_seed_from_clock(epoch + seconds(1'700'000'000)), 1'700'000'000'000'000'000u);
}

TEST(UiRng, SameSeedSameStreamDifferentSeedDifferentStream) {
    // The generator is process-wide, so each check reseeds it rather than relying on earlier
    // draws.
    seed_ui_rng(42);
    const uint32_t a1 = ui_rand_u32(), a2 = ui_rand_u32();
    seed_ui_rng(42);
    EXPECT_EQ(ui_rand_u32(), a1);
    EXPECT_EQ(ui_rand_u32(), a2);
    seed_ui_rng(43);
    EXPECT_NE(ui_rand_u32(), a1);
    std::set<uint32_t> seen;
    // Over 990 distinct values in 1,000 draws shows the stream does not fall into repeats.
    for (int i = 0; i < 1000; ++i) seen.insert(ui_rand_u32());
    EXPECT_GT(seen.size(), 990u);
}

}  // namespace
}  // namespace quill
