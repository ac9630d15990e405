/*
 * Drives mid-match betting rounds through open_due_betting_round, the panel and the closing. A
 * fixture builds a quick-start match at tick 7,200 with schedule {7200, 14400}, a given seat map,
 * empty pots and four bankrolls. Each test then runs frames through panel() with a chosen frame
 * time, scripting input with hover, click and press. Together the tests check when a round opens,
 * which seats and stacks it gets, the human's seat, one human action per turn, chips kept across
 * the close, computer timing and the pot line text.
 */
#include "local/midgame_round.h"

#include <gtest/gtest.h>

#include "local/bankrolls.h"
#include "local/match_build.h"
#include "local/midgame_round_panel.h"
#include "local/pregame.h"
#include "local/temp_home_test_support.h"
#include "ui/ui_test_support.h"

namespace quill {
namespace {

using namespace testing_ui;
using Slot = PlayerSlotType;

// A 600 px panel implies a screen 800 px high, clamp(0.75 x 800). The action row sits 60 px above
// the panel's bottom at y 700.
constexpr float ROUND_ACTION_Y = 700.0f - 60.0f;  // panel 600 high at y 100

class MidMatchRound : public testing_local::TempHomeTest {
protected:
    // A betting match of `slots` at tick 7,200 with its schedule due, every lobby seat at 10,000.
    InGameState due_match(std::vector<Slot> slots, std::vector<uint64_t> seat_map) {
        // Seed 11, so a round opened at tick 7,200 gets dealer value 7,211.
        InGameState s = build_quick_start_match(slots, ScenarioPreset::ResourceFarm, 11);
        s.player_session_indices = seat_map;
        s.pots = std::vector<Pot>{};
        s.betting_schedule = {7200, 14400};
        s.game.tick_count = 7200;
        // With {SimpleAi, Human} and map {0, 2}, the first human is game seat 1, so the human's
        // lobby seat is 2.
        if (const std::optional<size_t> h = first_human_seat(slots)) s.human_lobby_seat = seat_map[*h];
        prepare_bankrolls(bankrolls_, 4);
        return s;
    }

    int64_t chips(const InGameState& s) const {
        return chips_in_play(*bankrolls_, s.pots ? std::span<const Pot>(*s.pots) : std::span<const Pot>());
    }

    void panel(InGameState& s, float dt = 0.0f) {
        // The frame time feeds the computer think timer and the close timer.
        ui_.frame_time = dt;
        run_betting_round_panel(s, bankrolls_, ui_);
    }

    Ui ui_;
    std::optional<SessionBankrolls> bankrolls_;
};

TEST_F(MidMatchRound, OpensOnlyWhenDueWithChipsAMapAndTwoSeatsAlive) {
    // `left` is the number of schedule entries afterwards. A due entry is used even when the round
    // fails to open; "not yet" and "match over" keep both entries.
    const struct { const char* name; uint32_t tick; bool bankrolls, map, over; std::vector<bool> alive; bool opens; size_t left; } cases[] = {
        {"due", 7200, true, true, false, {true, true, true}, true, 1},
        {"late", 9000, true, true, false, {true, false, true}, true, 1},
        {"not yet", 7199, true, true, false, {true, true, true}, false, 2},
        {"one seat alive", 7200, true, true, false, {false, true, false}, false, 1},
        {"no bankrolls", 7200, false, true, false, {true, true, true}, false, 1},
        {"quick start: no seat map", 7200, true, false, false, {true, true, true}, false, 1},
        {"match over", 7200, true, true, true, {true, true, true}, false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The map skips lobby seat 2, so game seat 2 plays lobby seat 3.
        InGameState s = due_match({Slot::SimpleAi{}, Slot::SimpleAi{}, Slot::SimpleAi{}}, {0, 1, 3});
        s.game.tick_count = c.tick;
        s.alive = c.alive;
        if (!c.bankrolls) bankrolls_.reset();
        if (!c.map) s.player_session_indices.reset();
        if (c.over) s.game.game_result = 2;
        open_due_betting_round(s, bankrolls_);
        EXPECT_EQ(s.betting_round != nullptr, c.opens);
        EXPECT_EQ(s.paused, c.opens);
        EXPECT_EQ(s.betting_schedule.size(), c.left);
    }
}

TEST_F(MidMatchRound, TheSeatsAliveTheirStacksAndTheDealer) {
    InGameState s = due_match({Slot::SimpleAi{}, Slot::SimpleAi{}, Slot::SimpleAi{}}, {0, 1, 3});
    s.alive = {true, false, true};
    // Only lobby seat 3 is lowered, so its 4,000 shows up as the second stack.
    bankrolls_->chips[3] = 4000;
    open_due_betting_round(s, bankrolls_);
    ASSERT_NE(s.betting_round, nullptr);
    const InGameBettingRoundState& r = *s.betting_round;
    EXPECT_EQ(r.lobby_seats, (std::vector<uint64_t>{0, 3}));
    EXPECT_EQ(r.player_ids, (std::vector<uint32_t>{0, 2}));
    EXPECT_EQ(r.betting, BettingState::new_round(std::vector<int32_t>{10000, 4000}, 2, {}, std::nullopt, 11 + 7200));
    // The first computer turn waits the full half second.
    EXPECT_EQ(r.think_timer, 0.5f);
}

TEST_F(MidMatchRound, TheHumanBetsWithTheSeatItPlays) {
    // A computer seat sits ahead of the human in the lobby: the human plays lobby seat 2.
    InGameState s = due_match({Slot::SimpleAi{}, Slot::Human{}}, {0, 2});
    open_due_betting_round(s, bankrolls_);
    ASSERT_NE(s.betting_round, nullptr);
    EXPECT_FALSE(s.betting_round->betting.seats[0].is_human);
    EXPECT_TRUE(s.betting_round->betting.seats[1].is_human);

    // A human who folded before the match plays no seat of the round.
    InGameState folded = due_match({Slot::SimpleAi{}, Slot::SimpleAi{}}, {1, 2});
    // The map {1, 2} does not hold lobby seat 0, so no seat of the round is the human's.
    folded.human_lobby_seat = 0;
    open_due_betting_round(folded, bankrolls_);
    ASSERT_NE(folded.betting_round, nullptr);
    for (const BettingSeat& seat : folded.betting_round->betting.seats) EXPECT_FALSE(seat.is_human);
}

TEST_F(MidMatchRound, OneHumanActionPerTurnAndTheRaiseBox) {
    InGameState s = due_match({Slot::Human{}, Slot::SimpleAi{}, Slot::SimpleAi{}}, {0, 1, 2});
    s.seed = 0;  // dealer 7200 mod 3 = 0: seat 0 small blind, seat 1 big blind, seat 2 first
    open_due_betting_round(s, bankrolls_);
    ASSERT_NE(s.betting_round, nullptr);
    InGameBettingRoundState& r = *s.betting_round;
    // Frames of 0.6 s outlast the 0.5 s think time, so each frame takes exactly one computer
    // action.
    for (int f = 0; f < 10 && !human_to_act(r.betting); ++f) {
        hover(ui_, 0, 0);
        panel(s, 0.6f);
    }
    ASSERT_TRUE(human_to_act(r.betting));

    click(ui_, CX + 30, ROUND_ACTION_Y + 18);  // focus the raise box
    // Typed text reaches the box only while it has focus.
    ui_.input.chars_typed = U"123456";
    panel(s);
    EXPECT_TRUE(r.raise_focused);
    EXPECT_EQ(r.raise_text, "123456");
    const BettingState before = r.betting;
    // With the box focused, F and A are typed letters, so the round must stay unchanged.
    press(ui_, Key::F);  // typed into the box, not a fold
    press_key(ui_.input, Key::A, false);
    panel(s);
    EXPECT_EQ(r.betting, before);
    click(ui_, 5, 5);  // a press elsewhere drops the focus
    panel(s);
    EXPECT_FALSE(r.raise_focused);

    // F and C in one frame: the human folds, and C does not act for the next seat.
    BettingState want = r.betting;
    // The expected state is a copy with a single fold applied; C must not also act for the next
    // seat.
    want.process_action(BET_FOLD, 0);
    press(ui_, Key::F);
    press_key(ui_.input, Key::C, false);
    panel(s);
    EXPECT_EQ(r.betting, want);
    EXPECT_EQ(r.log.back(), "You folded.");
}

TEST_F(MidMatchRound, ClosingChargesKeepsThePotsAndEliminatesTheFolded) {
    InGameState s = due_match({Slot::SimpleAi{}, Slot::Human{}, Slot::SimpleAi{}}, {0, 2, 3});
    // An earlier pot of 300 among lobby seats 0, 2 and 3, whose bankrolls are each 100 lower to
    // match.
    s.pots = std::vector<Pot>{{{0, 2, 3}, 300}};
    bankrolls_->chips = {9900, 10000, 9900, 9900};
    const int64_t before = chips(s);
    open_due_betting_round(s, bankrolls_);
    ASSERT_NE(s.betting_round, nullptr);
    // Everybody folds to the big blind.
    for (int f = 0; f < 20 && !s.betting_round->betting.round_over; ++f) {
        if (human_to_act(s.betting_round->betting)) press(ui_, Key::F);
        else hover(ui_, 0, 0);
        panel(s, 0.6f);
    }
    ASSERT_NE(s.betting_round, nullptr);
    const BettingState round = s.betting_round->betting;
    ASSERT_TRUE(round.round_over);
    // This frame began with the round already over, so the click closes it.
    click(ui_, 0, 0);
    panel(s);
    EXPECT_EQ(s.betting_round, nullptr);
    EXPECT_FALSE(s.paused);
    EXPECT_EQ(chips(s), before);
    // The match pots are the earlier one, kept first, followed by the round's own pots.
    EXPECT_EQ(s.pots->size(), 1u + round.pots.size());
    EXPECT_EQ(s.pots->front(), (Pot{{0, 2, 3}, 300}));
    std::vector<PlayerId> eliminated;
    // Every queued order must be an EliminatePlayer issued by the seat it eliminates.
    for (const PlayerCommand& c : s.game.pending_commands) {
        const Command::EliminatePlayer* e = c.command.get_if<Command::EliminatePlayer>();
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->player, c.player);
        eliminated.push_back(e->player);
    }
    size_t folded = 0;
    // Round index equals game seat here, because all three seats are alive and the map is in
    // game-seat order.
    for (size_t i = 0; i < round.seats.size(); ++i) {
        folded += round.seats[i].status == SeatStatus::Folded;
        const bool gone = std::find(eliminated.begin(), eliminated.end(), i) != eliminated.end();
        EXPECT_EQ(gone, round.seats[i].status == SeatStatus::Folded) << "game seat " << i;
    }
    EXPECT_EQ(eliminated.size(), folded);
    EXPECT_GE(folded, 1u);
    EXPECT_TRUE(s.show_folded);  // the human (game seat 1) was one of them
}

TEST_F(MidMatchRound, ComputerSeatsActHalfASecondApartAndTheRoundClosesTwoSecondsLater) {
    InGameState s = due_match({Slot::SimpleAi{}, Slot::SimpleAi{}}, {0, 1});
    open_due_betting_round(s, bankrolls_);
    ASSERT_NE(s.betting_round, nullptr);
    hover(ui_, 0, 0);
    // 0.4 s is under the think time, so no computer has acted yet.
    panel(s, 0.4f);
    EXPECT_TRUE(s.betting_round->log.empty());
    const size_t first = s.betting_round->betting.to_act;
    hover(ui_, 0, 0);
    // The timer goes from 0.5 to 0.1 to 0.0, which is no longer above zero, so the first computer
    // acts.
    panel(s, 0.1f);
    ASSERT_EQ(s.betting_round->log.size(), 1u);
    EXPECT_TRUE(s.betting_round->log[0].starts_with("P" + std::to_string(first + 1) + " ")) << s.betting_round->log[0];
    // The waiting line is drawn before the step, for the seat that was to act when the frame
    // began.
    EXPECT_NE(find_text(ui_.dl, "Waiting for P" + std::to_string(first + 1) + " to act..."), nullptr);
    int frames = 0;
    while (s.betting_round && !s.betting_round->betting.round_over && frames++ < 40) panel(s, 0.5f);
    ASSERT_NE(s.betting_round, nullptr);
    // The last action left the timer at 0.5. Frames of 0.5 s take it to 0.0, -0.5 and -1.0 with
    // the round still open.
    for (int f = 0; f < 3; ++f) {
        hover(ui_, 0, 0);
        panel(s, 0.5f);
        ASSERT_NE(s.betting_round, nullptr) << f;
    }
    ASSERT_NE(find_text(ui_.dl, "Betting complete! Click or press Enter to resume game..."), nullptr);
    // This fourth frame comes 2 s after the last action and closes the round without any input.
    panel(s, 0.5f);
    EXPECT_EQ(s.betting_round, nullptr);
}

TEST_F(MidMatchRound, PotLine) {
    BettingState round = BettingState::new_round(std::vector<int32_t>{1000, 1000}, 2, {}, std::nullopt, 0);
    // With no pots, and with an empty list, the short form is used.
    EXPECT_EQ(round_pot_line(round, std::nullopt), "POT: 150  |  Current Bet: 100");
    EXPECT_EQ(round_pot_line(round, std::vector<Pot>{}), "POT: 150  |  Current Bet: 100");
    // Earlier pots of 300 and 50 make 350; adding this round's 150 makes 500.
    EXPECT_EQ(round_pot_line(round, std::vector<Pot>{{{0}, 300}, {{1}, 50}}),
              "PRE-GAME POT: 350  |  THIS ROUND: 150  |  TOTAL: 500  |  Bet: 100");
}

}  // namespace
}  // namespace quill
