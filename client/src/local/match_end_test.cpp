/*
 * Tests the end-of-match helpers, some under a fixture with a temporary HOME and a work_ folder.
 * Date stamps and their chart and replay paths are checked against hand-traced seconds. Replay
 * saves are checked for their failure line on the standard error stream and for the recording
 * stopping. unused_path is checked as files appear. Pot payouts run through announce_game_over and
 * settle_left_match on hand-built states, where game seats map to lobby seats and eliminations are
 * made with eliminate_seat; bankrolls are compared chip by chip.
 */
#include "local/match_end.h"

#include <gtest/gtest.h>

#include <chrono>

#include "core/stderr_test_fixture.h"
#include "core/stuck_test_fixture.h"

#include "local/bankrolls.h"
#include "local/match_build.h"
#include "local/match_stepping.h"
#include "local/temp_home_test_support.h"

namespace quill {
namespace {

// The cases trace the stamp arithmetic. 364 days gives day-of-year 364, so month 364/30+1 = 13 and
// day 364%30+1 = 5. One second short of 365 days is still 1970; the next second is 1971-01-01. -5
// is clamped to the epoch. 29 days plus 3,661 s gives month 1, day 30, 01:01:01.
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
    // Month 13 appears as "13" in the file name.
    EXPECT_EQ(replay_file_path(DateStamp{2026, 13, 5, 7, 8, 9}), "replays/replay_20261305_070809.json");
}

class MatchEnd : public testing_local::TempHomeTest {};

TEST_F(MatchEnd, AnUnwritableReplayFolderIsReportedAndTheMatchGoesOn) {
    // A plain file named "replays" sits where the folder would be made, so writing the replay must
    // fail.
    write_file(work_ / "replays", "a file where the folder should be");
    InGameState s = build_quick_start_match(std::vector<PlayerSlotType>{PlayerSlotType::SimpleAi{}, PlayerSlotType::SimpleAi{}},
                                            ScenarioPreset::Standard, 3);
    // Both terrain and scenario settings are set, since without them the save is skipped silently.
    s.terrain_cfg = terrain_cfg(ScenarioPreset::Standard);
    s.scenario_cfg = ScenarioConfig{};
    s.game.start_recording();
    // One tick gives the recording content.
    s.game.tick();
    quill::test::capture_stderr();
    save_match_replay(s);
    ASSERT_NE(s.replay_save, nullptr);
    (void)test::poll_until([&] { return s.replay_save->phase() != ReplaySave::Phase::Saving; });
    // The capture is read only after the background save has left Saving, so its failure line is
    // present.
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(err.starts_with("[Replay] Save failed: ")) << err;
    EXPECT_FALSE(s.game.is_recording());
}

// A recording given up because its replay could not be loaded again is reported as a failed
// save, and no file is written.
TEST_F(MatchEnd, ARecordingPastTheReplayLimitIsReportedNotWritten) {
    InGameState s = build_quick_start_match(std::vector<PlayerSlotType>{PlayerSlotType::SimpleAi{}, PlayerSlotType::SimpleAi{}},
                                            ScenarioPreset::Standard, 3);
    s.terrain_cfg = terrain_cfg(ScenarioPreset::Standard);
    s.scenario_cfg = ScenarioConfig{};
    s.game.start_recording();
    // This holds one id more than a replay can hold, all of them 40.
    std::vector<uint32_t> ids(MAX_ORDER_UNIT_IDS + 1, 40);
    s.game.submit_commands({PlayerCommand{0, Command::HaltGroup{std::move(ids)}}});
    s.game.tick();
    quill::test::capture_stderr();
    save_match_replay(s);
    // The capture is read straight after the call with no polling, so this failure is reported
    // before save_match_replay returns.
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[Replay] Save failed: an order at tick 0 lists 65537 unit ids; a replay holds at most 65536\n");
    EXPECT_FALSE(s.game.is_recording());
    // No replays folder is created at all.
    EXPECT_FALSE(std::filesystem::exists(work_ / "replays"));
}

TEST_F(MatchEnd, AFileStampedInTheSameSecondGetsTheNextFreeName) {
    // Nothing exists at the path yet, so it comes back unchanged.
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
    // Game seats 0, 1 and 2 play lobby seats 0, 2 and 3. Only lobby seat 2 survives, so the
    // ranking is 2, 0, 3.
    s.alive = {false, true, false};
    s.elimination_order = {3, 0};  // lobby seat 0 went out last: second place
    s.pots = std::vector<Pot>{{{0, 2, 3}, 300}, {{0, 3}, 200}, {{1}, 50}};
    std::optional<SessionBankrolls> bankrolls = SessionBankrolls{{9900, 10000, 9800, 9750}, 4};
    quill::test::capture_stderr();
    announce_game_over(s, bankrolls);
    // Trace: seat 2 takes the 300 pot (9800 to 10100) and seat 0 takes the 200 pot (9900 to
    // 10100). The 50 pot lists only lobby seat 1, which is unranked, and seat 1 stays at 10000.
    const std::string err = ::testing::internal::GetCapturedStderr();
    // Seat 2 survives and wins the first pot; seat 0 ranks before seat 3; lobby seat 1 is not ranked.
    EXPECT_EQ(err, "=== GAME OVER at tick 1440 ===\n=== Bankroll updates: [10100, 10000, 10100, 9750] ===\n");
    // Paying the pots empties them.
    EXPECT_TRUE(s.pots->empty());
    quill::test::capture_stderr();
    announce_game_over(s, bankrolls);  // nothing is paid twice
    // With the pots empty, only the game-over line is printed.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "=== GAME OVER at tick 1440 ===\n");

    InGameState quick;  // no seat map: no settlement
    quick.pots = std::vector<Pot>{{{0}, 100}};
    quill::test::capture_stderr();
    announce_game_over(quick, bankrolls);
    // Without a seat map the pot is not touched.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "=== GAME OVER at tick 0 ===\n");
    EXPECT_EQ(quick.pots->size(), 1u);
}

// A betting match of `seats` game seats playing lobby seats 0 to seats - 1, human seats flagged.
InGameState betting_match(size_t seats, std::vector<size_t> humans, std::vector<Pot> pots) {
    // The game seat count, alive flags and the identity seat map are all set so settle_match_pots
    // passes its guards.
    InGameState s;
    s.game.num_players = static_cast<uint32_t>(seats);
    s.alive.assign(seats, true);
    std::vector<uint64_t> map;
    for (size_t p = 0; p < seats; ++p) map.push_back(p);
    s.player_session_indices = map;
    for (const size_t h : humans) s.controller.local_humans[h] = true;
    s.pots = std::move(pots);
    return s;
}

SessionBankrolls table_of(std::vector<uint32_t> chips) {
    SessionBankrolls b;
    // Entries past the listed chips keep their defaults. seat_count limits what chips_of reads
    // back.
    for (size_t i = 0; i < chips.size(); ++i) b.chips[i] = chips[i];
    b.seat_count = chips.size();
    return b;
}

std::vector<uint32_t> chips_of(const SessionBankrolls& b) {
    // Only the first seat_count bankrolls are returned.
    return std::vector<uint32_t>(b.chips.begin(), b.chips.begin() + static_cast<std::ptrdiff_t>(b.seat_count));
}

TEST(LeavingAMatch, PotsArePaidAsIfTheLeavingSeatsWereEliminatedThen) {
    const struct {
        const char* name;
        size_t seats;
        std::vector<size_t> humans;
        std::vector<uint64_t> out_before;  // game seat = lobby seat here
        std::vector<Pot> pots;
        std::vector<uint32_t> bankrolls;
        std::vector<uint32_t> want;
    } cases[] = {
        {"the one opponent takes every pot", 2, {0}, {}, {{{0, 1}, 400}, {{1}, 100}},
         {9800, 9700}, {9800, 10200}},
        {"below every seat playing, above the seats out before", 3, {0}, {2},
         {{{0, 1, 2}, 300}, {{0, 2}, 200}},  // lobby seat 1 went all in short before the match
         {9800, 9900, 9800}, {10000, 10200, 9800}},
        {"a seat out before keeps its place", 3, {0}, {0, 2}, {{{0, 2}, 300}},
         {9850, 10000, 9850}, {9850, 10000, 10150}},
        {"with every other seat out the leaver ranks first", 2, {0}, {1}, {{{0, 1}, 200}},
         {9900, 9900}, {10100, 9900}},
        {"hot-seat humans leave together, the higher seat ranked first", 3, {0, 1}, {},
         {{{0, 1}, 200}, {{0, 1, 2}, 300}}, {9800, 9850, 9850}, {9800, 10050, 10150}},
        {"a computer-only match pays its survivors in seat order", 2, {}, {}, {{{0, 1}, 200}},
         {9900, 9900}, {10100, 9900}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InGameState s = betting_match(c.seats, c.humans, c.pots);
        // Earlier eliminations happen in list order, so a later-listed seat ranks above an earlier
        // one. Trace of the second case: the ranking is 1, 0, 2, so seat 1 takes the 300 (9900 to
        // 10200) and seat 0 the 200 it shares with seat 2 (9800 to 10000). In the hot-seat case,
        // seat 0 leaves before seat 1, giving 2, 1, 0; seat 1 takes the 200 and seat 2 the 300.
        for (const uint64_t p : c.out_before) eliminate_seat(s, p);
        std::optional<SessionBankrolls> bankrolls = table_of(c.bankrolls);
        quill::test::capture_stderr();
        // The leaving humans are eliminated and the pots settled. Only the bankroll line is
        // printed.
        settle_left_match(s, bankrolls);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(chips_of(*bankrolls), c.want);
        EXPECT_EQ(err, "=== Bankroll updates: " + bankroll_list_text(*bankrolls) + " ===\n");
        EXPECT_TRUE(s.pots->empty());
        // Every human seat is dead afterwards.
        for (const size_t h : c.humans) EXPECT_FALSE(s.alive[h]);
    }
}

TEST(LeavingAMatch, AnOpenRoundsCommittedChipsReachThePots) {
    // Lobby seats 0 (the human) and 1 bet; the human raised to 300 and the big blind of 100
    // has not answered yet.
    InGameState s = betting_match(2, {0}, {{{0, 1}, 400}});
    std::optional<SessionBankrolls> bankrolls = table_of({9800, 9800});
    auto round = std::make_unique<InGameBettingRoundState>();
    const std::vector<uint64_t> seats = {0, 1};
    round->betting = BettingState::new_round(bankroll_stacks(*bankrolls, seats), 2, {}, size_t{0}, 0);
    // Seat 0 acts first, so the raise below is the human's.
    ASSERT_EQ(round->betting.to_act, 0u);
    round->betting.process_action(BET_RAISE, 200);
    ASSERT_FALSE(round->betting.round_over);
    round->lobby_seats = seats;
    round->player_ids = {0, 1};
    s.betting_round = std::move(round);
    quill::test::capture_stderr();
    settle_left_match(s, bankrolls);
    (void)::testing::internal::GetCapturedStderr();
    // The round is removed from the match. Trace: each seat matched 100, and the 200 only seat 0
    // put in returns to it. Seat 0 ends at 9800 - 100 = 9700, and seat 1 at 9800 - 100 + 200 + 400
    // = 10300.
    EXPECT_EQ(s.betting_round, nullptr);
    // Seat 1 wins the earlier pot and the 200 both put in; the 200 nobody called goes back.
    EXPECT_EQ(chips_of(*bankrolls), (std::vector<uint32_t>{9700, 10300}));
}

TEST(LeavingAMatch, NothingMovesAfterGameOverOrWithoutBets) {
    std::optional<SessionBankrolls> bankrolls = table_of({9800, 9800});

    InGameState over = betting_match(2, {0}, {{{0, 1}, 400}});
    over.game.game_result = 1;  // the pots would have been paid at game over
    InGameState quick = betting_match(2, {0}, {});
    // This case has neither a seat map nor pots.
    quick.player_session_indices.reset();
    quick.pots.reset();
    InGameState paid = betting_match(2, {0}, {});  // pots already emptied

    for (InGameState* s : {&over, &quick, &paid}) {
        quill::test::capture_stderr();
        settle_left_match(*s, bankrolls);
        // None of the three cases prints anything or moves chips.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(chips_of(*bankrolls), (std::vector<uint32_t>{9800, 9800}));
    }
    // The game-over check comes first, so the finished match keeps its pot and its human stays
    // alive.
    EXPECT_EQ(over.pots->size(), 1u);
    EXPECT_TRUE(over.alive[0]);

    // Without bankrolls (a match no lobby charged) the pots stay where they are.
    std::optional<SessionBankrolls> none;
    InGameState unbanked = betting_match(2, {0}, {{{0, 1}, 400}});
    quill::test::capture_stderr();
    // Without bankrolls no settlement runs and nothing is printed.
    settle_left_match(unbanked, none);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(unbanked.pots->size(), 1u);
}

}  // namespace
}  // namespace quill
