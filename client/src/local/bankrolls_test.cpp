/*
 * Tests the chip bookkeeping of local matches. A table is rebuilt only when the seat count
 * changes, charges stop at zero, ranking puts survivors first, each pot pays whole and once, and a
 * mid-match round only moves chips from bankrolls into the match pots. Tables are built directly
 * by the helper below, which fills seats 0 to n - 1 and sets the seat count to n.
 */
#include "local/bankrolls.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

SessionBankrolls table(std::vector<uint32_t> chips) {
    SessionBankrolls b;
    for (size_t i = 0; i < chips.size(); ++i) b.chips[i] = chips[i];
    b.seat_count = chips.size();
    return b;
}

// After 12345 is set on seat 0, the same count keeps it. The count 2 rebuilds the table, so seat 0
// returns to 10000 and seat 2 to 0.
TEST(Bankrolls, ResetOnlyWhenTheSeatCountChanges) {
    std::optional<SessionBankrolls> b;
    prepare_bankrolls(b, 3);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->chips, (std::array<uint32_t, 8>{10000, 10000, 10000, 0, 0, 0, 0, 0}));
    b->chips[0] = 12345;
    prepare_bankrolls(b, 3);
    EXPECT_EQ(b->chips[0], 12345u);  // chips won are kept
    prepare_bankrolls(b, 2);
    EXPECT_EQ(b->chips, (std::array<uint32_t, 8>{10000, 10000, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(b->seat_count, 2u);
}

// Seat 1 owes 900 of its 500 and stops at 0. Seat 2 lies outside the two-seat table and -50 is no
// charge, so neither changes anything.
TEST(Bankrolls, ChargesStopAtZeroAndSkipSeatsOutsideTheTable) {
    SessionBankrolls b = table({500, 500});
    charge_bankroll(b, 0, 200);
    charge_bankroll(b, 1, 900);
    charge_bankroll(b, 2, 100);
    charge_bankroll(b, 0, -50);
    EXPECT_EQ(b.chips[0], 300u);
    EXPECT_EQ(b.chips[1], 0u);
    EXPECT_EQ(b.chips[2], 0u);
}

// Alive game seats 1 and 3 map to lobby seats 2 and 5. The reversed eliminations give 3, 0, 3, and
// the repeated 3 is dropped.
TEST(Ranking, SurvivorsInSeatOrderThenLastEliminatedFirst) {
    const SeatMap seat_map = std::vector<uint64_t>{0, 2, 3, 5};
    const bool alive[] = {false, true, false, true};
    const uint64_t eliminated[] = {3, 0, 3};  // a repeat counts once
    EXPECT_EQ(rank_lobby_seats(alive, seat_map, eliminated), (std::vector<uint64_t>{2, 5, 3, 0}));
    EXPECT_TRUE(rank_lobby_seats(alive, std::nullopt, eliminated).empty());
}

// With ranking 1, 2, 0, seat 1 wins the 900 and 600 pots (1500) and seat 2 the pot only it may win
// (300). The pot for seat 7 goes to no one.
TEST(Settlement, EachPotGoesWholeToTheBestRankedEligibleSeatOnce) {
    SessionBankrolls b = table({9000, 9000, 9000});
    std::vector<Pot> pots = {
        {{0, 1, 2}, 900},  // the mulligan pot
        {{0, 1}, 600},
        {{2}, 300},        // only seat 2 is eligible, and it ranks last
        {{7}, 50},         // nobody ranked: paid to nobody
    };
    const uint64_t ranking[] = {1, 2, 0};
    EXPECT_EQ(settle_pots(b, pots, ranking), (std::vector<uint32_t>{0, 1500, 300}));
    EXPECT_EQ(b.chips[0], 9000u);
    EXPECT_EQ(b.chips[1], 10500u);
    EXPECT_EQ(b.chips[2], 9300u);
    EXPECT_TRUE(pots.empty());
    // Settling again (a restarted match's game over) pays nothing more.
    EXPECT_EQ(settle_pots(b, pots, ranking), (std::vector<uint32_t>{0, 0, 0}));
    EXPECT_EQ(b.chips[1], 10500u);
    EXPECT_EQ(bankroll_list_text(b), "[9000, 10500, 9300]");
}

// Lobby seats 1 and 3 bet as betting seats 0 and 1. After a raise of 300 and a call, the committed
// chips leave bankrolls 1 and 3 and the round's pots join the earlier 400 pot, so the session
// total is unchanged.
TEST(MidgameRound, CommittedChipsMoveFromBankrollsIntoTheMatchPots) {
    std::optional<SessionBankrolls> b = table({10000, 8000, 10000, 10000});
    const uint64_t lobby_seats[] = {1, 3};  // two seats left in the match
    const std::vector<int32_t> stacks = bankroll_stacks(*b, lobby_seats);
    EXPECT_EQ(stacks, (std::vector<int32_t>{8000, 10000}));
    BettingState round = BettingState::new_round(stacks, 2, {}, std::nullopt, 0);
    round.process_action(BET_RAISE, 300);
    round.process_action(BET_CHECK_OR_CALL, 0);
    ASSERT_TRUE(round.round_over);
    std::optional<std::vector<Pot>> pots = std::vector<Pot>{{{0, 1, 2, 3}, 400}};
    const int64_t before = chips_in_play(*b, *pots);
    close_round_chips(b, round, lobby_seats, pots);
    ASSERT_EQ(pots->size(), 1u + round.pots.size());
    EXPECT_EQ((*pots)[1].eligible, (std::vector<size_t>{1, 3}));
    EXPECT_EQ(chips_in_play(*b, *pots), before);
    EXPECT_EQ(b->chips[1], 8000u - static_cast<uint32_t>(round.seats[0].committed));

    // Without a pot list the round's pots start one rather than vanish.
    std::optional<std::vector<Pot>> no_pots;
    std::optional<SessionBankrolls> again = table({10000, 8000, 10000, 10000});
    close_round_chips(again, round, lobby_seats, no_pots);
    ASSERT_TRUE(no_pots);
    // The four bankrolls held 38000 before, and charging them while adding the round's pots keeps
    // that sum.
    EXPECT_EQ(chips_in_play(*again, *no_pots), 38000);
    // Without bankrolls nothing moves at all.
    std::optional<SessionBankrolls> none;
    std::optional<std::vector<Pot>> untouched;
    close_round_chips(none, round, lobby_seats, untouched);
    EXPECT_FALSE(untouched);
}

}  // namespace
}  // namespace quill
