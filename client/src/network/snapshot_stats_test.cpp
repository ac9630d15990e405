// Snapshot statistics: intervals, missed ticks, counts and the interpolation fraction.
#include "network/snapshot_stats.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

// The first snapshot, at 100.5, adds no interval. Tick 13 after tick 10 misses ticks 11 and 12,
// and 100.54 - 100.5 gives a 40 ms interval.
TEST(SnapshotStats, FirstSnapshotAddsNoIntervalAndGapsCountMissedTicks) {
    SnapshotStats s = new_snapshot_stats(100.0);
    record_snapshot(s, 10, 500, 100.5);
    EXPECT_TRUE(s.intervals_ms.empty());
    EXPECT_EQ(s.missed_ticks, 0u);
    record_snapshot(s, 13, 700, 100.54);
    EXPECT_EQ(s.missed_ticks, 2u);
    ASSERT_EQ(s.intervals_ms.size(), 1u);
    EXPECT_NEAR(s.intervals_ms[0], 40.0f, 1e-3f);
    EXPECT_EQ(s.last_tick, 13u);
    EXPECT_EQ(s.received, 2u);
    EXPECT_EQ(s.last_size, 700u);
    EXPECT_EQ(s.last_message_at, 100.54);
}

// Each case starts from fresh stats. In {0, 5} last_tick is still 0 when 5 arrives, so no gap is
// counted. In {9, 3, 5} the step back to 3 adds nothing, and 5 then misses only tick 4.
TEST(SnapshotStats, MissedTicksFollowTheLastReceivedTick) {
    const struct {
        const char* name;
        std::vector<uint64_t> ticks;
        uint32_t missed;
    } cases[] = {
        {"consecutive", {1, 2, 3}, 0},
        {"first tick 0 counts no gap", {0, 5}, 0},
        {"gap after tick 1", {1, 5}, 3},
        {"repeated tick", {4, 4}, 0},
        {"tick going back", {9, 3, 5}, 1},
        {"huge jump saturates", {1, UINT64_MAX}, UINT32_MAX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SnapshotStats s = new_snapshot_stats(0.0);
        // Every snapshot is at time 0.0, so only the ticks affect the result.
        for (uint64_t t : c.ticks) record_snapshot(s, t, 1, 0.0);
        EXPECT_EQ(s.missed_ticks, c.missed);
    }
}

TEST(SnapshotStats, RingKeepsTheNewestThirty) {
    SnapshotStats s = new_snapshot_stats(0.0);
    // Snapshot i arrives at i(i+1) ms, so interval i is i(i+1) - (i-1)i = 2i ms. The 41 snapshots
    // give 40 intervals, of which the ring keeps intervals 11 to 40; the oldest kept is 22 ms.
    for (int i = 0; i <= 40; ++i) record_snapshot(s, static_cast<uint64_t>(i + 1), 1, i * 0.001 * (i + 1));
    ASSERT_EQ(s.intervals_ms.size(), SNAPSHOT_INTERVAL_RING);
    // Interval i (from snapshot i-1 to i) grows with i: the oldest kept is the 11th.
    EXPECT_GT(s.intervals_ms.back(), s.intervals_ms.front());
    EXPECT_NEAR(s.intervals_ms.front(), (11 * 12 - 10 * 11) * 1.0f, 1e-3f);
}

TEST(SnapshotStats, DrainMovesTheLastSnapshotInstantOnlyWithSnapshots) {
    SnapshotStats s = new_snapshot_stats(5.0);
    // No snapshot arrived in this drain, so the set-up instant 5.0 stays.
    end_snapshot_drain(s, false, 6.0);
    EXPECT_EQ(s.last_snapshot_at, 5.0);
    end_snapshot_drain(s, true, 7.0);
    EXPECT_EQ(s.last_snapshot_at, 7.0);
    EXPECT_NEAR(ms_since_last_snapshot(s, 7.25), 250.0f, 1e-3f);
}

TEST(SnapshotStats, AlphaIsAFractionOfOneServerTickCappedAtOne) {
    SnapshotStats s = new_snapshot_stats(10.0);
    EXPECT_EQ(interpolation_alpha(s, 10.0), 0.0f);
    EXPECT_NEAR(interpolation_alpha(s, 10.0 + 0.5 / 24.0), 0.5f, 1e-6f);
    // Even 1e-9 s past one tick clamps to exactly 1.
    EXPECT_EQ(interpolation_alpha(s, 10.0 + 1.0 / 24.0 + 1e-9), 1.0f);
    EXPECT_EQ(interpolation_alpha(s, 12.0), 1.0f);
}

}  // namespace
}  // namespace quill
