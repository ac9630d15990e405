/*
 * Exercises BettingState through new_round, process_action and end_now with table-driven cases,
 * checking blinds, acting order, the current bet and the pots built when a round ends. The helpers
 * build a round from a stack list with no items and no human seat, replay a sequence of actions
 * for whichever seat is to act, and project one seat field into a vector so a whole table compares
 * in one assertion. Each process_action call reports whether the round is over. Every finished
 * round is also checked so that its pot amounts add up to total_pot.
 */
#include "sim/betting.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace quill {
namespace {

using S = SeatStatus;
// Stacks and amounts at the int32 limit check that sums clamp instead of wrapping.
constexpr int32_t I32_MAX = std::numeric_limits<int32_t>::max();

// One call's worth of input: an action code and the amount that goes with it.
struct Act {
    uint8_t action;
    int32_t amount;
};

// One seat per stack, no items and no human seat. The expectations below show blinds of 50 and
// 100.
BettingState start(const std::vector<int32_t>& stacks, uint64_t dealer) {
    return BettingState::new_round(stacks, stacks.size(), {}, std::nullopt, dealer);
}

// Plays the actions in turn; returns what each process_action call returned.
std::vector<bool> play(BettingState& st, const std::vector<Act>& acts) {
    std::vector<bool> results;
    for (const Act& a : acts) results.push_back(st.process_action(a.action, a.amount));
    return results;
}

// Seat-order projections of one field each, so a case compares every seat at once.
std::vector<int32_t> committed_of(const BettingState& st) {
    std::vector<int32_t> v;
    for (const auto& s : st.seats) v.push_back(s.committed);
    return v;
}
std::vector<int32_t> stacks_of(const BettingState& st) {
    std::vector<int32_t> v;
    for (const auto& s : st.seats) v.push_back(s.stack);
    return v;
}
std::vector<SeatStatus> statuses_of(const BettingState& st) {
    std::vector<SeatStatus> v;
    for (const auto& s : st.seats) v.push_back(s.status);
    return v;
}

TEST(BettingNewRound, PostsBlindsAndPicksFirstToAct) {
    // The cases show the small blind at dealer modulo the seat count, the big blind after it, and
    // first to act after the big blind, skipping all-in seats. Dealer 5 with 3 seats gives 5 % 3 =
    // 2, so the small blind is 2, the big blind 0 and first to act 1. UINT64_MAX % 3 is 0, which
    // matches dealer 0 only if the full 64-bit value is reduced.
    const struct {
        const char* name;
        std::vector<int32_t> stacks;
        uint64_t dealer;
        size_t sb, bb, to_act;
        std::vector<int32_t> committed, stacks_after;
        std::vector<SeatStatus> status;
        int32_t call, pot;
    } cases[] = {
        {"three seats, dealer 0", {1000, 1000, 1000}, 0, 0, 1, 2,
         {50, 100, 0}, {950, 900, 1000}, {S::Waiting, S::Waiting, S::Waiting}, 100, 150},
        {"dealer wraps modulo n", {1000, 1000, 1000}, 5, 2, 0, 1,
         {100, 0, 50}, {900, 1000, 950}, {S::Waiting, S::Waiting, S::Waiting}, 100, 150},
        {"u64 dealer is taken modulo n whole", {1000, 1000, 1000}, UINT64_MAX, 0, 1, 2,
         {50, 100, 0}, {950, 900, 1000}, {S::Waiting, S::Waiting, S::Waiting}, 100, 150},
        {"short small blind is all in", {30, 1000, 1000}, 0, 0, 1, 2,
         {30, 100, 0}, {0, 900, 1000}, {S::AllIn, S::Waiting, S::Waiting}, 100, 130},
        {"exact small blind stays waiting with 0 chips", {50, 1000, 1000}, 0, 0, 1, 2,
         {50, 100, 0}, {0, 900, 1000}, {S::Waiting, S::Waiting, S::Waiting}, 100, 150},
        {"short big blind is all in, bet still 100", {1000, 60, 1000}, 0, 0, 1, 2,
         {50, 60, 0}, {950, 0, 1000}, {S::Waiting, S::AllIn, S::Waiting}, 100, 110},
        {"heads-up: the small blind acts first", {1000, 1000}, 0, 0, 1, 0,
         {50, 100}, {950, 900}, {S::Waiting, S::Waiting}, 50, 150},
        {"all-in small blind is skipped", {30, 1000}, 0, 0, 1, 1,
         {30, 100}, {0, 900}, {S::AllIn, S::Waiting}, 0, 130},
        {"nobody can act: the seat after the big blind", {30, 60}, 0, 0, 1, 0,
         {30, 60}, {0, 0}, {S::AllIn, S::AllIn}, 0, 90},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const BettingState st = start(c.stacks, c.dealer);
        EXPECT_EQ(st.small_blind_seat, c.sb);
        EXPECT_EQ(st.big_blind_seat, c.bb);
        EXPECT_EQ(st.to_act, c.to_act);
        EXPECT_EQ(committed_of(st), c.committed);
        EXPECT_EQ(stacks_of(st), c.stacks_after);
        EXPECT_EQ(statuses_of(st), c.status);
        // The bet is the full big blind even when a short big blind posted only 60.
        EXPECT_EQ(st.current_bet, 100);
        // call_amount is current_bet minus the committed chips of the seat to act. Heads-up, 100 -
        // 50 = 50. When the all-in small blind is skipped, the big blind to act owes 0.
        EXPECT_EQ(st.call_amount(), c.call);
        EXPECT_EQ(st.total_pot(), c.pot);
        EXPECT_FALSE(st.round_over);
        EXPECT_TRUE(st.pots.empty());
        // Posting a blind does not count as having acted.
        EXPECT_EQ(st.acted, std::vector<bool>(c.stacks.size(), false));
    }
}

TEST(BettingNewRound, SeatRecordsTakeIndexItemAndHumanFlag) {
    const ItemKind sword{ItemKindId::DamageMult, UnitType::Triangle, 0.15f, 0};
    const std::vector<ItemKind> items = {sword};
    const std::vector<int32_t> stacks = {500, 600, 700};
    // One item for three seats, seat 2 human, dealer 1. Items go to seats by index, and the human
    // flag goes by seat index, not by the dealer.
    const BettingState st = BettingState::new_round(stacks, 3, items, size_t{2}, 1);
    ASSERT_EQ(st.seats.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(st.seats[i].player, i);
        EXPECT_EQ(st.seats[i].is_human, i == 2);
    }
    EXPECT_EQ(st.seats[0].item, sword);
    EXPECT_FALSE(st.seats[1].item.has_value());     // list shorter than the seats
    EXPECT_FALSE(st.seats[2].item.has_value());
    // With no human index given, no seat is human.
    EXPECT_EQ(BettingState::new_round(stacks, 3, {}, std::nullopt, 0).seats[2].is_human, false);
}

TEST(BettingProcessAction, AppliesOneActionOfTheSeatToAct) {
    // Three seats, dealer 0: seat 2 acts first facing the big blind of 100.
    const struct {
        const char* name;
        std::vector<int32_t> stacks;
        Act act;
        int32_t committed2, stack2;
        SeatStatus status2;
        int32_t current_bet;
        std::vector<bool> acted;
        size_t to_act;
    } cases[] = {
        {"raise 20 raises by the minimum 100", {1000, 1000, 1000}, {BET_RAISE, 20},
         200, 800, S::Raised, 200, {false, false, true}, 0},
        {"raise 250 raises by 250", {1000, 1000, 1000}, {BET_RAISE, 250},
         350, 650, S::Raised, 350, {false, false, true}, 0},
        {"raise capped by the stack is all in and reopens", {1000, 1000, 150}, {BET_RAISE, 250},
         150, 0, S::AllIn, 150, {false, false, true}, 0},
        {"raise from 40 chips facing 100 pays 40, bet unchanged", {1000, 1000, 40},
         {BET_RAISE, 500}, 40, 0, S::AllIn, 100, {false, false, true}, 0},
        {"huge raise amount does not overflow", {1000, 1000, I32_MAX}, {BET_RAISE, I32_MAX},
         I32_MAX, 0, S::AllIn, I32_MAX, {false, false, true}, 0},
        {"negative raise amount raises by 100", {1000, 1000, 1000}, {BET_RAISE, -5000},
         200, 800, S::Raised, 200, {false, false, true}, 0},
        {"call pays the difference", {1000, 1000, 1000}, {BET_CHECK_OR_CALL, 0},
         100, 900, S::Called, 100, {false, false, true}, 0},
        {"call with exactly the need empties the stack but is Called", {1000, 1000, 100},
         {BET_CHECK_OR_CALL, 0}, 100, 0, S::Called, 100, {false, false, true}, 0},
        {"call short of the need is all in", {1000, 1000, 70}, {BET_CHECK_OR_CALL, 0},
         70, 0, S::AllIn, 100, {false, false, true}, 0},
        {"all in above the bet raises it", {1000, 1000, 400}, {BET_ALL_IN, 0},
         400, 0, S::AllIn, 400, {false, false, true}, 0},
        {"all in below the bet leaves it", {1000, 1000, 80}, {BET_ALL_IN, 0},
         80, 0, S::AllIn, 100, {false, false, true}, 0},
        {"fold", {1000, 1000, 1000}, {BET_FOLD, 0}, 0, 1000, S::Folded, 100,
         {false, false, true}, 0},
        {"unknown action code folds", {1000, 1000, 1000}, {7, 300}, 0, 1000, S::Folded, 100,
         {false, false, true}, 0},
    };
    // Each case uses dealer 0, so seat 2 acts first. Afterwards only seat 2 is marked as acted and
    // the turn passes to seat 0. A raise amount is the raise size, floored at 100 and capped by
    // the stack. A negative amount also gives 100. A capped payment below the bet leaves
    // current_bet at 100.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BettingState st = start(c.stacks, 0);
        ASSERT_EQ(st.to_act, 2u);
        // false means one action never closes this three-seat round.
        EXPECT_FALSE(st.process_action(c.act.action, c.act.amount));
        EXPECT_EQ(st.seats[2].committed, c.committed2);
        EXPECT_EQ(st.seats[2].stack, c.stack2);
        EXPECT_EQ(st.seats[2].status, c.status2);
        EXPECT_EQ(st.current_bet, c.current_bet);
        EXPECT_EQ(st.acted, c.acted);
        EXPECT_EQ(st.to_act, c.to_act);
        EXPECT_FALSE(st.round_over);
    }
}

TEST(BettingProcessAction, RaiseClearsEarlierActedFlags) {
    BettingState st = start({1000, 1000, 1000}, 0);
    play(st, {{BET_CHECK_OR_CALL, 0}, {BET_CHECK_OR_CALL, 0}});   // seats 2 and 0 call
    EXPECT_EQ(st.acted, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(st.to_act, 1u);
    // The big blind raises by 100 from 100 to 200. Only the raiser stays marked as acted, so seats
    // 2 and 0 must act again. Seat 2 now owes 200 - 100.
    EXPECT_FALSE(st.process_action(BET_RAISE, 100));                 // big blind raises to 200
    EXPECT_EQ(st.acted, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(st.to_act, 2u);
    EXPECT_EQ(st.call_amount(), 100);
}

TEST(BettingRound, ScenariosEndWithTheirPots) {
    const struct {
        const char* name;
        std::vector<int32_t> stacks;
        uint64_t dealer;
        std::vector<Act> acts;
        std::vector<bool> results;
        std::vector<SeatStatus> status;
        std::vector<int32_t> committed;
        // A pot is formed for each distinct committed level, counting folded seats' chips. The
        // eligible seats are the non-folded seats that reached that level. In the side-pot case,
        // committed 300, 100, 500 gives levels 100 (3 x 100 = 300), 300 (2 x 200 = 400) and 500
        // (200, seat 2 only). The 100 from the folded seat 1 sits in the first pot.
        std::vector<Pot> pots;
    } cases[] = {
        {"everyone calls, big blind checks and closes",
         {1000, 1000, 1000}, 0,
         {{BET_CHECK_OR_CALL, 0}, {BET_CHECK_OR_CALL, 0}, {BET_CHECK_OR_CALL, 0}},
         {false, false, true},
         {S::Called, S::Called, S::Called}, {100, 100, 100},
         {{{0, 1, 2}, 300}}},
        {"heads-up small blind folds: two pots for the big blind",
         {1000, 1000}, 0,
         {{BET_FOLD, 0}},
         {true},
         {S::Folded, S::Waiting}, {50, 100},
         {{{1}, 100}, {{1}, 50}}},
        {"side pots: 100 folded, 300 all in, 500",
         {300, 1000, 1000}, 0,
         {{BET_RAISE, 400}, {BET_ALL_IN, 0}, {BET_FOLD, 0}},
         {false, false, true},
         {S::AllIn, S::Folded, S::Raised}, {300, 100, 500},
         {{{0, 2}, 300}, {{0, 2}, 400}, {{2}, 200}}},
        {"a level only a folded seat reached has no eligible seat",
         {30, 1000}, 0,
         {{BET_FOLD, 0}},
         {true},
         {S::AllIn, S::Folded}, {30, 100},
         {{{0}, 60}, {{}, 70}}},
        {"re-raise goes around again before closing",
         {1000, 1000, 1000}, 0,
         {{BET_RAISE, 100}, {BET_RAISE, 300}, {BET_FOLD, 0}, {BET_CHECK_OR_CALL, 0}},
         {false, false, false, true},
         {S::Raised, S::Folded, S::Called}, {500, 100, 500},
         {{{0, 2}, 300}, {{0, 2}, 800}}},
        {"short call after a raise is all in and splits the pot",
         {1000, 1000, 250}, 0,
         {{BET_CHECK_OR_CALL, 0}, {BET_RAISE, 300}, {BET_CHECK_OR_CALL, 0},
          {BET_CHECK_OR_CALL, 0}},
         {false, false, false, true},
         {S::Raised, S::Called, S::AllIn}, {400, 400, 250},
         {{{0, 1, 2}, 750}, {{0, 1}, 300}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BettingState st = start(c.stacks, c.dealer);
        // Only the last action of each sequence returns true.
        EXPECT_EQ(play(st, c.acts), c.results);
        EXPECT_EQ(statuses_of(st), c.status);
        EXPECT_EQ(committed_of(st), c.committed);
        EXPECT_TRUE(st.round_over);
        EXPECT_EQ(st.pots, c.pots);
        int64_t sum = 0;
        for (const Pot& p : st.pots) sum += p.amount;
        // No chip is lost or created in splitting committed chips into pots.
        EXPECT_EQ(sum, st.total_pot());
    }
}

TEST(BettingRound, ActionAfterTheEndChangesNothing) {
    BettingState st = start({1000, 1000}, 0);
    // The heads-up small blind folds, so the round ends at once.
    ASSERT_TRUE(st.process_action(BET_FOLD, 0));
    const BettingState before = st;
    EXPECT_TRUE(st.process_action(BET_ALL_IN, 0));
    EXPECT_TRUE(st.process_action(BET_RAISE, 500));
    // After the end, actions are ignored whole and keep returning true. Equality covers the entire
    // state.
    EXPECT_EQ(st, before);
    EXPECT_EQ(st.call_amount(), 0);
    EXPECT_EQ(st.non_folded_indices(), (std::vector<size_t>{1}));
}

TEST(BettingRound, HugeStacksClampTotalsInsteadOfOverflowing) {
    // Three all-ins of I32_MAX. The third closes the round, and both total_pot and the single pot
    // clamp at I32_MAX instead of reaching three times it.
    BettingState st = start({I32_MAX, I32_MAX, I32_MAX}, 0);
    EXPECT_FALSE(st.process_action(BET_ALL_IN, 0));
    EXPECT_FALSE(st.process_action(BET_ALL_IN, 0));
    EXPECT_TRUE(st.process_action(BET_ALL_IN, 0));
    EXPECT_EQ(st.total_pot(), I32_MAX);
    ASSERT_EQ(st.pots.size(), 1u);
    EXPECT_EQ(st.pots[0].amount, I32_MAX);
    EXPECT_EQ(st.pots[0].eligible, (std::vector<size_t>{0, 1, 2}));
}

TEST(BettingRound, EndingHalfwayKeepsEveryCommittedChipInAPot) {
    const struct {
        const char* name;
        std::vector<Act> acts;
        std::vector<SeatStatus> status;
        std::vector<Pot> pots;
    } cases[] = {
        {"only the blinds are in", {},
         {S::Waiting, S::Waiting, S::Waiting},
         {{{0, 1}, 100}, {{1}, 50}}},
        {"a raise nobody called yet is its own seat's pot", {{BET_RAISE, 200}},
         {S::Waiting, S::Waiting, S::Raised},
         {{{0, 1, 2}, 150}, {{1, 2}, 100}, {{2}, 200}}},
        {"a seat that folded pays in but cannot win", {{BET_RAISE, 200}, {BET_FOLD, 0}},
         {S::Folded, S::Waiting, S::Raised},
         {{{1, 2}, 150}, {{1, 2}, 100}, {{2}, 200}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Dealer 0 gives committed 50, 100, 0 before any action.
        BettingState st = start({1000, 1000, 1000}, 0);
        play(st, c.acts);
        ASSERT_FALSE(st.round_over);
        const std::vector<int32_t> committed = committed_of(st);
        // end_now closes the round mid-betting without changing statuses or committed chips. The
        // pots are built by the same level rule. A seat with 0 committed, like seat 2 when only
        // the blinds are in, is eligible for nothing.
        st.end_now();
        EXPECT_TRUE(st.round_over);
        EXPECT_EQ(statuses_of(st), c.status);
        EXPECT_EQ(committed_of(st), committed);
        EXPECT_EQ(st.pots, c.pots);
        int64_t sum = 0;
        for (const Pot& p : st.pots) sum += p.amount;
        EXPECT_EQ(sum, st.total_pot());
    }

    // end_now on a round that is already over leaves it unchanged.
    BettingState over = start({1000, 1000}, 0);
    ASSERT_TRUE(over.process_action(BET_FOLD, 0));
    const BettingState before = over;
    over.end_now();
    EXPECT_EQ(over, before);
}

TEST(BettingNewRound, NoSeatsGivesAFinishedRound) {
    // No seats means the round starts finished. Actions return true, and the call and pot are both
    // 0.
    BettingState st = BettingState::new_round({}, 0, {}, std::nullopt, 3);
    EXPECT_TRUE(st.round_over);
    EXPECT_TRUE(st.process_action(BET_CHECK_OR_CALL, 0));
    EXPECT_EQ(st.call_amount(), 0);
    EXPECT_EQ(st.total_pot(), 0);
}

}  // namespace
}  // namespace quill
