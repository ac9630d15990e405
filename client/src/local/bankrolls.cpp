// Chip arithmetic of local matches: bankrolls per lobby seat, charges, pots and their payout.
#include "local/bankrolls.h"

#include <algorithm>
#include <string>

namespace quill {

// The count is clamped to MAX_PLAYERS before the comparison, so asking for more seats compares and
// builds as MAX_PLAYERS. A table already of that size keeps its chips; any other is replaced
// whole.
void prepare_bankrolls(std::optional<SessionBankrolls>& bankrolls, size_t seat_count) {
    const size_t n = std::min(seat_count, MAX_PLAYERS);
    if (bankrolls && bankrolls->seat_count == n) return;
    SessionBankrolls fresh;
    for (size_t i = 0; i < n; ++i) fresh.chips[i] = STARTING_CHIPS;
    fresh.seat_count = n;
    bankrolls = fresh;
}

std::vector<int32_t> bankroll_stacks(const SessionBankrolls& bankrolls, std::span<const uint64_t> seats) {
    std::vector<int32_t> stacks;
    stacks.reserve(seats.size());
    for (const uint64_t s : seats) {
        // Only the array bound is checked here, not seat_count.
        const uint32_t chips = s < bankrolls.chips.size() ? bankrolls.chips[s] : 0;
        // Saturates, so 3,000,000,000 chips would become 2,147,483,647.
        stacks.push_back(static_cast<int32_t>(std::min<uint32_t>(chips, INT32_MAX)));
    }
    return stacks;
}

void charge_bankroll(SessionBankrolls& bankrolls, uint64_t seat, int64_t chips) {
    if (seat >= bankrolls.seat_count || seat >= bankrolls.chips.size() || chips <= 0) return;
    uint32_t& b = bankrolls.chips[seat];
    // Compared in 64 bits, so a charge above the balance clears it: 500 charged 900 leaves 0.
    b = chips >= int64_t{b} ? 0 : static_cast<uint32_t>(int64_t{b} - chips);
}

std::vector<Pot> pots_by_lobby_seat(std::span<const Pot> pots, std::span<const uint64_t> lobby_seats) {
    std::vector<Pot> out;
    out.reserve(pots.size());
    for (const Pot& p : pots) {
        Pot t;
        t.amount = p.amount;
        for (const size_t i : p.eligible) {
            // Entry i becomes lobby_seats[i]: with lobby seats {1, 3}, eligible {0, 1} becomes {1,
            // 3}. Entries past the list are dropped, which can leave a pot with no eligible seat.
            if (i < lobby_seats.size()) t.eligible.push_back(static_cast<size_t>(lobby_seats[i]));
        }
        out.push_back(std::move(t));
    }
    return out;
}

void close_round_chips(std::optional<SessionBankrolls>& bankrolls, const BettingState& round,
                       std::span<const uint64_t> lobby_seats, std::optional<std::vector<Pot>>& match_pots) {
    if (!bankrolls) return;
    for (size_t i = 0; i < round.seats.size() && i < lobby_seats.size(); ++i)
        charge_bankroll(*bankrolls, lobby_seats[i], round.seats[i].committed);
    if (!match_pots) match_pots.emplace();  // chips that left a bankroll stay in a pot
    for (Pot& p : pots_by_lobby_seat(round.pots, lobby_seats)) match_pots->push_back(std::move(p));
}

std::vector<uint64_t> rank_lobby_seats(std::span<const bool> alive, const SeatMap& seat_map,
                                       std::span<const uint64_t> elimination_order) {
    std::vector<uint64_t> ranking;
    if (!seat_map) return ranking;
    // Survivors come first, in game-seat order, each as its lobby seat.
    for (size_t p = 0; p < alive.size() && p < seat_map->size(); ++p) {
        if (alive[p]) ranking.push_back((*seat_map)[p]);
    }
    // Walking the elimination order backwards puts the last eliminated first. The find skips seats
    // already ranked, so a survivor or a repeated entry appears once.
    for (auto it = elimination_order.rbegin(); it != elimination_order.rend(); ++it) {
        if (std::find(ranking.begin(), ranking.end(), *it) == ranking.end()) ranking.push_back(*it);
    }
    return ranking;
}

std::vector<uint32_t> settle_pots(SessionBankrolls& bankrolls, std::vector<Pot>& pots,
                                  std::span<const uint64_t> ranking) {
    const size_t c = std::min(bankrolls.seat_count, bankrolls.chips.size());
    std::vector<uint32_t> payouts(c, 0);
    for (const Pot& pot : pots) {
        if (pot.amount <= 0) continue;
        // The first ranked seat below c that the pot lists takes it all, and the break keeps a pot
        // from paying twice.
        for (const uint64_t seat : ranking) {
            if (seat >= c) continue;
            if (std::find(pot.eligible.begin(), pot.eligible.end(), seat) == pot.eligible.end()) continue;
            payouts[seat] += static_cast<uint32_t>(pot.amount);
            break;
        }
    }
    // Chips are added only after every pot is scanned, and clearing the pots makes a second call
    // pay nothing.
    for (size_t i = 0; i < c; ++i) bankrolls.chips[i] += payouts[i];
    pots.clear();
    return payouts;
}

int64_t chips_in_play(const SessionBankrolls& bankrolls, std::span<const Pot> pots) {
    // Summed in 64 bits, so eight full 32-bit bankrolls plus the pots do not wrap.
    int64_t sum = 0;
    for (size_t i = 0; i < bankrolls.seat_count && i < bankrolls.chips.size(); ++i) sum += bankrolls.chips[i];
    for (const Pot& p : pots) sum += p.amount;
    return sum;
}

std::string bankroll_list_text(const SessionBankrolls& bankrolls) {
    std::string s = "[";
    for (size_t i = 0; i < bankrolls.seat_count && i < bankrolls.chips.size(); ++i) {
        if (i > 0) s += ", ";
        s += std::to_string(bankrolls.chips[i]);
    }
    return s + "]";
}

}  // namespace quill
