// Tests of the headless match loop's output lines and tick-time statistics.
#include "headless_run.h"

#include <gtest/gtest.h>

#include <sstream>

namespace quill {
namespace {

// With two values the rank is ceil(1.98) = 2, so p99 is the larger one (3.0). Unsorted input, as
// in the three-value case, must still give the middle value as median and the maximum as p99.
TEST(TickTimeStats, MedianAndNearestRankP99) {
    const struct { std::vector<uint64_t> nanos; double median, p99; } cases[] = {
        {{}, 0.0, 0.0},
        {{5000}, 5.0, 5.0},
        {{3000, 1000}, 2.0, 3.0},
        {{1000, 9000, 2000}, 2.0, 9.0},
    };
    for (const auto& c : cases) {
        const TickTimeStats s = tick_time_stats(c.nanos);
        EXPECT_EQ(s.median_us, c.median);
        EXPECT_EQ(s.p99_us, c.p99);
    }
    // For 1 to 100 µs the rank is 99, giving 99 µs. Adding a 1000 µs outlier makes n = 101 and the
    // rank 100, which still reaches only the 100 µs entry.
    std::vector<uint64_t> hundred;
    for (uint64_t i = 1; i <= 100; ++i) hundred.push_back(i * 1000);
    EXPECT_EQ(tick_time_stats(hundred).p99_us, 99.0);
    hundred.push_back(1'000'000);
    EXPECT_EQ(tick_time_stats(hundred).p99_us, 100.0);
}

// Covers zero padding, the largest tick and a full 64-bit checksum. In the summary, {900, 1500,
// 2500} sorts to a median of 1.5 µs, and with rank 3 its p99 is the largest value, 2.5 µs.
TEST(HeadlessLines, Formats) {
    EXPECT_EQ(checksum_line(24, 0xabcull), "checksum 24 0000000000000abc");
    EXPECT_EQ(checksum_line(4294967280u, UINT64_MAX), "checksum 4294967280 ffffffffffffffff");
    HeadlessRun run;
    run.ticks_run = 3;
    run.tick_nanos = {1500, 2500, 900};
    EXPECT_EQ(summary_line(run, 4096), "ticks 3 median_tick_us 1.5 p99_tick_us 2.5 max_rss_kb 4096");
}

// The batch stamped 30 eliminates seat 1 and ends the match at tick count 31, so the output starts
// with the tick-24 checksum and never reaches the tick-48 one.
TEST(RunHeadless, PrintsChecksumsAndStopsAtGameOver) {
    HeadlessOptions options;
    options.seed = 3;
    options.ticks = 100;
    const std::vector<RecordedBatch> batches = {{30, {{1, Command::EliminatePlayer{1}}}}};
    std::ostringstream out;
    const HeadlessRun run = run_headless(options, batches, out);
    EXPECT_EQ(run.ticks_run, 31u);
    EXPECT_EQ(run.tick_nanos.size(), 31u);
    const std::string text = out.str();
    EXPECT_EQ(text.rfind("checksum 24 ", 0), 0u) << text;
    EXPECT_NE(text.find("\ngame_over 31 won:0\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("checksum 48"), std::string::npos);

    // A second run with the same seed and batches must print exactly the same text, checking that
    // the run is deterministic.
    std::ostringstream again;
    run_headless(options, batches, again);
    EXPECT_EQ(again.str(), text);
}

}  // namespace
}  // namespace quill
