/*
 * Checks the pre-game helpers against expectations built by hand: seed-text parsing, the choice of
 * active seats, deal_pregame's two item streams and the computer reroll payments, the human's
 * mulligan marks and cost, the timing of computer turns, and the log text for each computer
 * action. The deal tests rebuild both streams from the wrapped seeds and replay
 * ai_mulligan_decision themselves. This way they pin the draw order and the payments without
 * depending on particular items.
 */
#include "local/pregame.h"

#include <gtest/gtest.h>

#include "local/bankrolls.h"
#include "sim/loot.h"

namespace quill {
namespace {

using Slot = PlayerSlotType;

// Each of the first n bankroll seats gets the same chip count.
SessionBankrolls bankrolls_for(size_t n, uint32_t chips = STARTING_CHIPS) {
    SessionBankrolls b;
    for (size_t i = 0; i < n; ++i) b.chips[i] = chips;
    b.seat_count = n;
    return b;
}

TEST(SeedText, DecimalWithOptionalPlusElse42) {
    const struct { const char* text; uint64_t want; } cases[] = {
        {"0", 0},
        {"007", 7},
        {"+12", 12},
        {"999999999999999999", 999999999999999999ull},
        {"18446744073709551615", UINT64_MAX},
        {"18446744073709551616", 42},  // overflow
        {"+", 42},
        {"", 42},
        {"-1", 42},
        {"12a", 42},
        {" 12", 42},
        {"++1", 42},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_seed_text(c.text), c.want);
    }
}

TEST(ActiveSlots, EmptySeatsDoNotCount) {
    const Slot lobby[] = {Slot::Human{}, Slot::Empty{}, Slot::SimpleAi{}, Slot::Empty{}};
    const std::vector<Slot> active = active_slots(lobby);
    ASSERT_EQ(active.size(), 2u);
    EXPECT_TRUE(active[0].is_human());
    EXPECT_TRUE(active[1].is_simple_ai());  // lobby seat 2 is match seat 1
    EXPECT_EQ(first_human_seat(active), 0u);
    const Slot computers[] = {Slot::SimpleAi{}, Slot::SimpleAi{}};
    EXPECT_FALSE(first_human_seat(computers).has_value());
}

TEST(DealPregame, ItemStreamsWrapPastTheTopOfTheSeedRange) {
    // Adding an offset to UINT64_MAX - 5 wraps to offset - 6, because UINT64_MAX + 1 wraps to 0.
    // The two streams below are seeded with those values.
    const uint64_t seed = UINT64_MAX - 5;  // + 0xBE701234 and + 0xCAFEBABE both wrap
    const std::vector<Slot> slots = {Slot::Human{}, Slot::SimpleAi{}, Slot::SimpleAi{}};
    const BettingLobbyState s = deal_pregame(slots, ScenarioPreset::Standard, seed, bankrolls_for(3));

    ChaCha8Rng deal = ChaCha8Rng::seed_from_u64(0xBE701234ull - 6);
    std::vector<std::vector<StartingItemCard>> want(3);
    for (std::vector<StartingItemCard>& hand : want) {
        for (size_t k = 0; k < STARTING_ITEMS_PER_SEAT; ++k) hand.push_back(generate_starting_item(deal));
    }
    // The computer seats reroll in seat order from the second stream; the human keeps its hand.
    ChaCha8Rng reroll = ChaCha8Rng::seed_from_u64(0xCAFEBABEull - 6);
    // Seat 0 is the human, so only seats 1 and 2 reroll, in seat order.
    for (size_t seat = 1; seat < 3; ++seat) {
        for (const size_t card : ai_mulligan_decision(want[seat])) want[seat][card] = generate_starting_item(reroll);
    }
    EXPECT_EQ(s.items, want);
    EXPECT_EQ(s.rng.word_pos, reroll.word_pos);
    // 400 is two rerolls at 100 each for each of the two computer seats, matching reroll_paid {0,
    // 200, 200}.
    EXPECT_EQ(s.mulligan_pot, 400);
    EXPECT_EQ(s.reroll_paid, (std::vector<int32_t>{0, 200, 200}));
    // Stack plus committed undoes the blind, leaving the 10000 starting chips minus the 200 paid
    // for rerolls.
    EXPECT_EQ(s.betting.seats[1].stack + s.betting.seats[1].committed, 9800);
    EXPECT_EQ(s.map.bases.size(), 3u);
    EXPECT_EQ(s.log, std::vector<std::string>{"Blinds posted."});
    EXPECT_TRUE(s.mulligan_pending);
    // The first computer turn waits PREGAME_FIRST_THINK_SECONDS, not the usual half second.
    EXPECT_EQ(s.think_timer, 1.0f);
}

TEST(DealPregame, ComputerRerollsStopWhenTheStackIsBelow100) {
    SessionBankrolls b = bankrolls_for(2);
    // With 150 chips, the first reroll costs 100 and leaves 50, which is too little for a second.
    b.chips[1] = 150;
    const std::vector<Slot> slots = {Slot::SimpleAi{}, Slot::SimpleAi{}};
    const BettingLobbyState s = deal_pregame(slots, ScenarioPreset::Standard, 7, b);
    EXPECT_EQ(s.reroll_paid, (std::vector<int32_t>{200, 100}));
    EXPECT_EQ(s.mulligan_pot, 300);
    EXPECT_FALSE(s.mulligan_pending);  // no human: no mulligan screen
    // Seat 1 had 50 left for its blind.
    EXPECT_EQ(s.betting.seats[1].stack + s.betting.seats[1].committed, 50);
}

TEST(Mulligan, TwoMarksAtMostAndTheCostAsFarAsTheStackReaches) {
    // The human sits at seat 1: its cards, its stack.
    const std::vector<Slot> slots = {Slot::SimpleAi{}, Slot::Human{}};
    SessionBankrolls b = bankrolls_for(2);
    BettingLobbyState s = deal_pregame(slots, ScenarioPreset::Standard, 11, b);
    ASSERT_EQ(presented_seat(s), 1u);
    BettingSeat& human = s.betting.seats[1];
    ASSERT_TRUE(human.is_human);
    // The stack is set after the deal so the two marks (200) cost more than it holds.
    human.stack = 150;

    toggle_reroll_mark(s, 0);
    toggle_reroll_mark(s, 3);
    toggle_reroll_mark(s, 4);  // a third mark is refused
    EXPECT_EQ(s.selected, (std::array<bool, 5>{true, false, false, true, false}));
    toggle_reroll_mark(s, 0);
    toggle_reroll_mark(s, 4);  // room again after unmarking
    EXPECT_EQ(s.selected, (std::array<bool, 5>{false, false, false, true, true}));

    const std::vector<StartingItemCard> before = s.items[1];
    const std::vector<StartingItemCard> computer_before = s.items[0];
    // A copy of the reroll stream predicts the replacements, drawn in card order: card 3 first,
    // then card 4.
    ChaCha8Rng expect = s.rng;
    const int32_t pot_before = s.mulligan_pot;
    finish_mulligan(s);
    EXPECT_EQ(s.items[1][3], generate_starting_item(expect));
    EXPECT_EQ(s.items[1][4], generate_starting_item(expect));
    EXPECT_EQ(s.items[1][0], before[0]);
    EXPECT_EQ(s.items[0], computer_before);
    // The clamp takes the whole 150, not the full 200.
    EXPECT_EQ(human.stack, 0);
    EXPECT_EQ(s.mulligan_pot, pot_before + 150);
    EXPECT_EQ(s.reroll_paid[1], 150);
    // The human's mulligan leaves the computer seat alone: it still holds 10000 minus only its own
    // rerolls.
    EXPECT_EQ(s.betting.seats[0].stack + s.betting.seats[0].committed, 10000 - s.reroll_paid[0]);
    EXPECT_FALSE(s.mulligan_pending);
    EXPECT_EQ(s.selected, (std::array<bool, 5>{}));
    EXPECT_EQ(s.log.back(), "Mulligan: rerolled 2 card(s).");
}

TEST(ComputerTurns, OneSeatPerTimerRunAndNeverTheHumans) {
    const std::vector<Slot> slots = {Slot::SimpleAi{}, Slot::SimpleAi{}, Slot::SimpleAi{}};
    BettingLobbyState s = deal_pregame(slots, ScenarioPreset::Standard, 3, bankrolls_for(3));
    const size_t log_lines = s.log.size();
    // 0.6 uses up part of the first full second, so nothing acts yet.
    step_pregame_computers(s, 0.6f);  // the first action waits a whole second
    EXPECT_EQ(s.log.size(), log_lines);
    // The remaining 0.4 runs the timer out, one seat acts, and the timer restarts at 0.5.
    step_pregame_computers(s, 0.4f);
    EXPECT_EQ(s.log.size(), log_lines + 1);
    EXPECT_EQ(s.think_timer, 0.5f);
    // 0.49 leaves a sliver of the half second, so the next seat still waits.
    step_pregame_computers(s, 0.49f);
    EXPECT_EQ(s.log.size(), log_lines + 1);

    // Marking the seat to act as human makes step_pregame_computers return before it touches the
    // timer, even with a large dt.
    s.betting.seats[s.betting.to_act].is_human = true;  // the human's turn: the timer stops
    const float timer = s.think_timer;
    step_pregame_computers(s, 5.0f);
    EXPECT_EQ(s.think_timer, timer);
    EXPECT_EQ(s.log.size(), log_lines + 1);
}

TEST(ComputerActionLine, EachActionAsTheLogShowsIt) {
    // The amount is unused for a fold and the to_call value does not matter.
    EXPECT_EQ(computer_action_line(2, {BET_FOLD, 0}, 100), "P2 folded.");
    // The same action reads "called 50" or "checked" depending only on to_call.
    EXPECT_EQ(computer_action_line(3, {BET_CHECK_OR_CALL, 0}, 50), "P3 called 50.");
    EXPECT_EQ(computer_action_line(3, {BET_CHECK_OR_CALL, 0}, 0), "P3 checked.");
    EXPECT_EQ(computer_action_line(1, {BET_RAISE, 250}, 0), "P1 raised by 250.");
    EXPECT_EQ(computer_action_line(4, {BET_ALL_IN, 0}, 0), "P4 went all-in.");
}

}  // namespace
}  // namespace quill
