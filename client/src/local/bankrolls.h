// Chip arithmetic of local matches: bankrolls per lobby seat, charges, pots and their payout.
//
// Chips only ever move: a charge leaves a bankroll for a pot, a payout empties a pot into a
// bankroll. So the bankrolls plus the pots still to be paid stay the same sum.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "local/session_bankrolls.h"
#include "render/player_colors.h"
#include "sim/betting.h"

namespace quill {

inline constexpr uint32_t STARTING_CHIPS = 10000;

// A new table of 10,000 chips for seats 0 to n - 1 when there is none or it was made for
// another seat count; otherwise the chips won or lost so far stay.
void prepare_bankrolls(std::optional<SessionBankrolls>& bankrolls, size_t seat_count);

// The stacks a betting round starts from: the bankrolls of `seats` (0 for a seat outside the
// table), saturated to the i32 range.
std::vector<int32_t> bankroll_stacks(const SessionBankrolls& bankrolls, std::span<const uint64_t> seats);

// Takes `chips` from a lobby seat's bankroll, never below 0; a seat outside the table pays nothing.
void charge_bankroll(SessionBankrolls& bankrolls, uint64_t seat, int64_t chips);

// A closed round's pots with betting seats translated into lobby seats (entries outside
// `lobby_seats` dropped).
std::vector<Pot> pots_by_lobby_seat(std::span<const Pot> pots, std::span<const uint64_t> lobby_seats);

// Closing a mid-match round: every betting seat's committed chips leave its lobby seat's
// bankroll and the round's pots join `match_pots` (made when absent, so no chip is lost).
// Without bankrolls nothing moves.
void close_round_chips(std::optional<SessionBankrolls>& bankrolls, const BettingState& round,
                       std::span<const uint64_t> lobby_seats, std::optional<std::vector<Pot>>& match_pots);

// Lobby seats from best to worst at game over: the surviving game seats' lobby seats in seat
// order, then the eliminated ones, last eliminated first. Seats outside the seat map are left out.
std::vector<uint64_t> rank_lobby_seats(std::span<const bool> alive, const SeatMap& seat_map,
                                       std::span<const uint64_t> elimination_order);

// Pays each pot whole to the best-ranked seat it lists as eligible (a pot with no ranked
// eligible seat goes to nobody), then empties the pots so that they are paid once only.
// Returns the payout per bankroll seat.
std::vector<uint32_t> settle_pots(SessionBankrolls& bankrolls, std::vector<Pot>& pots,
                                  std::span<const uint64_t> ranking);

// All chips of the session: the bankrolls plus the amounts of `pots`.
int64_t chips_in_play(const SessionBankrolls& bankrolls, std::span<const Pot> pots);

// "[10450, 9550]": the bankrolls of the table's seats.
std::string bankroll_list_text(const SessionBankrolls& bankrolls);

}  // namespace quill
