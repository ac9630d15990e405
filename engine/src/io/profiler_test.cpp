/*
 * Drives PerfReport through add_tick and checks its aggregates, its report text line by line,
 * snapshot_line, the SVG chart's bar windows, grid, budget line and statistics, and export_svg's
 * file handling. Small helpers build durations from microseconds or nanoseconds and snapshots with
 * only a tick and a total, so every other phase stays zero. report_of fills a report whose only
 * nonzero chart phase is combat. This makes the number of bars countable through combat's colour
 * string.
 */
#include "io/profiler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "io/temp_dir_test_fixture.h"
#include "io/whole_file_test_support.h"

namespace quill {
namespace {

TickDuration us(uint64_t micros) {
    // Splits microseconds into whole seconds and the remaining nanoseconds: 3,000,000 µs gives {3,
    // 0}.
    return TickDuration{micros / 1'000'000, static_cast<uint32_t>(micros % 1'000'000) * 1000};
}
TickDuration ns(uint64_t nanos) {
    return TickDuration{nanos / 1'000'000'000, static_cast<uint32_t>(nanos % 1'000'000'000)};
}

// Sets both tick and game_tick, because the report uses the first and snapshot_line the second.
TickSnapshot snap(uint32_t tick, TickDuration total) {
    TickSnapshot s;
    s.tick = tick;
    s.game_tick = tick;
    s.total_time = total;
    return s;
}

// std::getline drops the empty piece after the final line break, so lines.back() is the closing
// '=' line.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

TEST(PerfReport, EmptyReportPrintsOnlyItsNotice) {
    EXPECT_EQ(PerfReport{}.report_text(24.0), "[PerfReport] No ticks recorded.\n");
}

// Each limit value itself belongs to the next bucket, and 3 s still lands in the last one.
TEST(PerfReport, HistogramBucketsAtTheirEdges) {
    const struct { uint64_t micros; size_t want; } cases[] = {
        {0, 0}, {499, 0}, {500, 1}, {999, 1}, {1000, 2}, {1999, 2}, {2000, 3},
        {4999, 3}, {5000, 4}, {9999, 4}, {10000, 5}, {19999, 5}, {20000, 6}, {3'000'000, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.micros);
        EXPECT_EQ(histogram_bucket(us(c.micros)), c.want);
    }
}

TEST(PerfReport, OneTickReport) {
    PerfReport r;
    TickSnapshot s = snap(1, us(1500));
    s.movement_time = us(1000);
    s.flow_fields_computed = 3;
    r.add_tick(s);
    const auto lines = lines_of(r.report_text(24.0));
    ASSERT_GE(lines.size(), 35u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], std::string(40, '='));
    EXPECT_EQ(lines[2], " PERFORMANCE REPORT");
    EXPECT_EQ(lines[4], " Ticks:  1  |  Game time: 0.0s  |  Budget: 41.67ms/tick (24 TPS)");
    EXPECT_EQ(lines[5], " Avg flow fields computed/tick: 3.00");
    EXPECT_EQ(lines[7], "  Subsystem               Avg/tick           Max       % of tick");
    EXPECT_EQ(lines[8], "  " + std::string(60, '-'));
    EXPECT_EQ(lines[9], "  Total               avg   1.500ms  max   1.500ms  100.0% of tick");
    EXPECT_EQ(lines[15], "  Movement            avg   1.000ms  max   1.000ms   66.7% of tick");
    EXPECT_EQ(lines[16], "    target tracking   avg   0.000ms  max   0.000ms    0.0% of tick");
    EXPECT_EQ(lines[25], "  Tick time distribution:");
    EXPECT_EQ(lines[26], "  <0.5ms      0 (  0.0%)  ");
    EXPECT_EQ(lines[28], "    <2ms      1 (100.0%)  " + std::string(30, '#'));
    EXPECT_EQ(lines[34], "  Worst 1 ticks:");
    EXPECT_EQ(lines[35], "  tick      1  total   1.500ms  [move:1.000 sep:0.000 combat:0.000 proj:0.000 cmd:0.000 ff:3]");
    EXPECT_EQ(lines.back(), std::string(40, '='));
}

TEST(PerfReport, BudgetAndRateFollowTps) {
    PerfReport r;
    r.add_tick(snap(1, us(10)));
    // 1000 / 23.9 = 41.84 ms, while the printed tick rate is cut to 23.
    EXPECT_NE(r.report_text(23.9).find("Budget: 41.84ms/tick (23 TPS)"), std::string::npos);
}

TEST(PerfReport, WorstTicksKeepTheTenSlowestStably) {
    PerfReport r;
    // Ticks 1 to 12 take 1 to 12 ms, so the kept list runs from tick 12 down to tick 3.
    for (uint32_t t = 1; t <= 12; ++t) r.add_tick(snap(t, us(t * 1000ull)));
    ASSERT_EQ(r.worst_ticks.size(), 10u);
    EXPECT_EQ(r.worst_ticks.front().tick, 12u);
    EXPECT_EQ(r.worst_ticks.back().tick, 3u);

    r.add_tick(snap(13, us(3000)));  // equal to the tenth: not admitted
    EXPECT_EQ(r.worst_ticks.back().tick, 3u);
    // ns(3,000,001) is 3 ms plus 1 ns. It is strictly slower than tick 3, so it takes the tenth
    // place and tick 3 is dropped.
    r.add_tick(snap(14, ns(3'000'001'000ull / 1000)));  // 3.000001 ms
    EXPECT_EQ(r.worst_ticks.back().tick, 14u);

    // Equal totals keep their arrival order.
    PerfReport ties;
    ties.add_tick(snap(1, us(700)));
    ties.add_tick(snap(2, us(700)));
    EXPECT_EQ(ties.worst_ticks[0].tick, 1u);
    EXPECT_EQ(ties.worst_ticks[1].tick, 2u);
}

TEST(PerfReport, SumsCarryNanoseconds) {
    PerfReport r;
    r.add_tick(snap(1, TickDuration{0, 999'999'999}));
    r.add_tick(snap(2, TickDuration{1, 2}));
    // 0.999999999 s plus 1.000000002 s carries to 2.000000001 s. The record's microseconds drop
    // the 2 ns, which leaves exactly 1,000,000.
    EXPECT_EQ(r.phase_sums[0], (TickDuration{2, 1}));
    EXPECT_EQ(r.phase_maxima[0], (TickDuration{1, 2}));
    EXPECT_EQ(r.tick_records[1].total_us, 1'000'000u);
}

TEST(SnapshotLine, ShowsOnlyTheFirstTwoSeats) {
    TickSnapshot s = snap(7, us(2500));
    s.game_tick = 7;
    s.total_units = 40;
    // The arrays hold eight entries, but only the first two appear in the line; the negative
    // resource prints through %6d.
    s.units_per_player = {10, 12, 9, 9, 0, 0, 0, 0};
    s.buildings_per_player = {4, 5, 4, 4, 0, 0, 0, 0};
    s.resources = {150, -3, 99, 99, 0, 0, 0, 0};
    s.projectile_count = 2;
    s.star_count = 3;
    s.item_count = 1;
    s.flow_fields_computed = 2;
    s.flow_field_cache_size = 17;
    EXPECT_EQ(snapshot_line(s),
              "Tick     7 | Units:   40 (P1:  10 P2:  12) Proj:   2 Stars: 3 Items: 1 | Buildings: P1:4 P2:5 | "
              "Hem: P1:   150 P2:    -3 | FF:2/17 | Tick:     2.50ms [cmd:0.00 res_ctrl:0.00 income:0.00 "
              "spawn:0.00 move:0.00 sep:0.00 proj:0.00 combat:0.00 win:0.00]");
}

// Combat equals the total, so each bar is a single combat rect and the stack height equals the
// tick time.
PerfReport report_of(size_t n, uint64_t total_us) {
    PerfReport r;
    for (size_t i = 0; i < n; ++i) {
        TickSnapshot s = snap(static_cast<uint32_t>(i + 1), us(total_us));
        s.combat_time = us(total_us);
        r.add_tick(s);
    }
    return r;
}

size_t count_of(const std::string& hay, const std::string& needle) {
    size_t n = 0;
    // Moving one character past each hit also counts overlapping matches.
    for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
    return n;
}

TEST(PerfChart, BarWindowsFollowTheRecordCount) {
    const struct { size_t n; size_t bars; const char* width; bool note; } cases[] = {
        {1, 1, "width=\"1300.0\"", false},
        {1300, 1300, "width=\"1.0\"", false},
        {1301, 651, "width=\"2.0\"", true},
        {2600, 1300, "width=\"1.0\"", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        const std::string svg = report_of(c.n, 500).svg_text(24.0);
        // Each bar draws one combat rect, and the legend adds one swatch.
        EXPECT_EQ(count_of(svg, "fill=\"#c678dd\"/>"), c.bars + 1);  // + the legend swatch
        EXPECT_NE(svg.find(c.width), std::string::npos);
        EXPECT_EQ(svg.find("(each bar = avg of") != std::string::npos, c.note);
        EXPECT_EQ(svg.find('\n'), std::string::npos);
    }
    EXPECT_NE(report_of(2600, 500).svg_text(24.0).find("(each bar = avg of 2 ticks)"), std::string::npos);
}

TEST(PerfChart, GridStepsAndBudgetLine) {
    // Three 500 µs ticks give a peak of 0.5 ms, a top of 0.575 and a step of 0.1. That means five
    // grid lines, and no tick is over budget, so there is no dashed line.
    const std::string small = report_of(3, 500).svg_text(24.0);  // peak 0.5 ms: top 0.575, step 0.1
    EXPECT_EQ(count_of(small, "stroke=\"#3a3f4b\""), 5u);
    EXPECT_NE(small.find(">0.5</text>"), std::string::npos);
    EXPECT_EQ(small.find("stroke-dasharray"), std::string::npos);
    EXPECT_NE(small.find("0 over budget (41.67ms budget)"), std::string::npos);

    const std::string big = report_of(3, 10000).svg_text(24.0);  // peak 10 ms: top 11.5, step 2
    EXPECT_EQ(count_of(big, "stroke=\"#3a3f4b\""), 5u);
    EXPECT_NE(big.find(">10</text>"), std::string::npos);

    // 41666 µs equals budget_us and does not count. 41667 µs is over, which makes 1 of 4 ticks, or
    // 25%.
    PerfReport over = report_of(3, 41666);  // budget_us is 41666: exactly at it is not over
    EXPECT_NE(over.svg_text(24.0).find("0 over budget"), std::string::npos);
    over.add_tick(snap(4, us(41667)));
    const std::string svg = over.svg_text(24.0);
    EXPECT_NE(svg.find("1 (25.0%) over 41.7ms budget"), std::string::npos);
    EXPECT_NE(svg.find("stroke-dasharray=\"4 3\""), std::string::npos);
}

TEST(PerfChart, StatisticsUseFloatMedianForEvenCounts) {
    PerfReport r;
    r.add_tick(snap(1, us(1)));
    r.add_tick(snap(2, us(2)));
    const std::string svg = r.svg_text(24.0);
    EXPECT_NE(svg.find(">0.002ms</text>"), std::string::npos);  // median (1 + 2) / 2 = 1.5 us
    // The CPU-load column's x of 1087.5 prints through %.0f as 1088.
    EXPECT_NE(svg.find("x=\"1088\""), std::string::npos);
}

TEST(PerfChart, ExportWritesFileAndCreatesFolders) {
    const TempDir tmp;
    const auto dir = tmp.path() / "quill" / "logs";  // two missing folders
    const std::string path = (dir / "perf.svg").string();
    // An empty report returns no error and leaves no file.
    EXPECT_FALSE(PerfReport{}.export_svg(path, 24.0).has_value());
    EXPECT_FALSE(std::filesystem::exists(path));  // nothing recorded: nothing written

    const PerfReport r = report_of(5, 800);
    // Writing the file succeeds even though both parent folders must be created first.
    ASSERT_FALSE(r.export_svg(path, 24.0).has_value());
    EXPECT_EQ(read_whole_file(path), r.svg_text(24.0));

    // A parent that is a file cannot become a folder: the error comes back.
    EXPECT_TRUE(r.export_svg(path + "/inside.svg", 24.0).has_value());
}

}  // namespace
}  // namespace quill
