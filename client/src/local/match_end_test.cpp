#include "local/match_end.h"

#include <gtest/gtest.h>

#include "local/match_build.h"
#include "local/temp_home_test_support.h"

namespace quill {
namespace {

TEST(DateStamp, CountsThirtyDayMonthsAndYearsOf365Days) {
    const struct { int64_t s; DateStamp want; const char* chart; } cases[] = {
        {0, {1970, 1, 1, 0, 0, 0}, "logs/perf_19700101_000000.svg"},
        {-5, {1970, 1, 1, 0, 0, 0}, "logs/perf_19700101_000000.svg"},
        {364 * 86'400, {1970, 13, 5, 0, 0, 0}, "logs/perf_19701305_000000.svg"},
        {365 * 86'400 - 1, {1970, 13, 5, 23, 59, 59}, "logs/perf_19701305_235959.svg"},
        {365 * 86'400, {1971, 1, 1, 0, 0, 0}, "logs/perf_19710101_000000.svg"},
        {29 * 86'400 + 3'600 + 61, {1970, 1, 30, 1, 1, 1}, "logs/perf_19700130_010101.svg"},
        {30 * 86'400, {1970, 2, 1, 0, 0, 0}, "logs/perf_19700201_000000.svg"},
        // 1,700,000,000 s: 53 stamp years (1,671,408,000 s), then day 330 and 22:13:20.
        {1'700'000'000, {2023, 12, 1, 22, 13, 20}, "logs/perf_20231201_221320.svg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.s);
        EXPECT_EQ(date_stamp(c.s), c.want);
        EXPECT_EQ(perf_chart_path(date_stamp(c.s)), c.chart);
    }
    EXPECT_EQ(replay_file_path(DateStamp{2026, 13, 5, 7, 8, 9}), "replays/replay_20261305_070809.json");
}

class MatchEnd : public testing_local::TempHomeTest {};

TEST_F(MatchEnd, AnUnwritableReplayFolderIsReportedAndTheMatchGoesOn) {
    write_file(work_ / "replays", "a file where the folder should be");
    InGameState s = build_quick_start_match(std::vector<PlayerSlotType>{PlayerSlotType::SimpleAi{}, PlayerSlotType::SimpleAi{}},
                                            ScenarioPreset::Standard, 3);
    s.terrain_cfg = terrain_cfg(ScenarioPreset::Standard);
    s.scenario_cfg = ScenarioConfig{};
    s.game.start_recording();
    s.game.tick();
    ::testing::internal::CaptureStderr();
    save_match_replay(s);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(err.starts_with("[Replay] Save failed: ")) << err;
    EXPECT_FALSE(s.game.is_recording());
}

TEST_F(MatchEnd, AFileStampedInTheSameSecondGetsTheNextFreeName) {
    EXPECT_EQ(unused_path("logs/perf_20261305_070809.svg"), "logs/perf_20261305_070809.svg");
    write_file(work_ / "logs" / "perf_20261305_070809.svg", "first chart");
    EXPECT_EQ(unused_path("logs/perf_20261305_070809.svg"), "logs/perf_20261305_070809_2.svg");
    write_file(work_ / "logs" / "perf_20261305_070809_2.svg", "second chart");
    EXPECT_EQ(unused_path("logs/perf_20261305_070809.svg"), "logs/perf_20261305_070809_3.svg");
}

TEST_F(MatchEnd, GameOverLinePaysThePotsOnceByRanking) {
    InGameState s;
    s.game.tick_count = 1440;
    s.player_session_indices = std::vector<uint64_t>{0, 2, 3};
    s.alive = {false, true, false};
    s.elimination_order = {3, 0};  // lobby seat 0 went out last: second place
    s.pots = std::vector<Pot>{{{0, 2, 3}, 300}, {{0, 3}, 200}, {{1}, 50}};
    std::optional<SessionBankrolls> bankrolls = SessionBankrolls{{9900, 10000, 9800, 9750}, 4};
    ::testing::internal::CaptureStderr();
    announce_game_over(s, bankrolls);
    const std::string err = ::testing::internal::GetCapturedStderr();
    // Seat 2 survives and wins the first pot; seat 0 ranks before seat 3; lobby seat 1 is not ranked.
    EXPECT_EQ(err, "=== GAME OVER at tick 1440 ===\n=== Bankroll updates: [10100, 10000, 10100, 9750] ===\n");
    EXPECT_TRUE(s.pots->empty());
    ::testing::internal::CaptureStderr();
    announce_game_over(s, bankrolls);  // nothing is paid twice
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "=== GAME OVER at tick 1440 ===\n");

    InGameState quick;  // no seat map: no settlement
    quick.pots = std::vector<Pot>{{{0}, 100}};
    ::testing::internal::CaptureStderr();
    announce_game_over(quick, bankrolls);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "=== GAME OVER at tick 0 ===\n");
    EXPECT_EQ(quick.pots->size(), 1u);
}

}  // namespace
}  // namespace quill
