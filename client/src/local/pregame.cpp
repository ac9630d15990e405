// Before a Standard or Symmetric match: dealing the starting items, the computer seats' and the
// human's mulligan, and the pre-game betting round's computer turns.
#include "local/pregame.h"

#include <algorithm>
#include <charconv>

#include "local/bankrolls.h"
#include "sim/loot.h"

namespace quill {

// std::from_chars takes no sign, so one leading '+' is stripped here. In "++1" the second '+'
// stays, and the parse below rejects it.
uint64_t parse_seed_text(std::string_view text) {
    constexpr uint64_t FALLBACK_SEED = 42;
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return FALLBACK_SEED;
    uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Overflow reports result_out_of_range. A partial parse such as "12a" or " 12" stops before
    // the end, and "-1" is invalid for an unsigned value. Each of these gives the fallback.
    if (ec != std::errc() || end != text.data() + text.size()) return FALLBACK_SEED;
    return value;
}

std::vector<PlayerSlotType> active_slots(std::span<const PlayerSlotType> lobby_slots) {
    std::vector<PlayerSlotType> out;
    for (const PlayerSlotType& s : lobby_slots) {
        // The lobby order is kept. Lobby seats {Human, Empty, SimpleAi} become match seats 0 and
        // 1.
        if (!s.is_empty()) out.push_back(s);
    }
    return out;
}

std::optional<size_t> first_human_seat(std::span<const PlayerSlotType> slots) {
    for (size_t i = 0; i < slots.size(); ++i) {
        if (slots[i].is_human()) return i;
    }
    return std::nullopt;
}

std::optional<ItemKind> best_item(std::span<const StartingItemCard> items) {
    std::optional<ItemKind> best;
    int32_t best_score = 0;
    for (const StartingItemCard& card : items) {
        const int32_t score = item_score(card.first);
        // The first card is taken whatever its score, so a negative score still gives a result.
        // Because of >=, a later card with an equal score replaces an earlier one. An empty hand
        // gives nullopt.
        if (!best || score >= best_score) {
            best = card.first;
            best_score = score;
        }
    }
    return best;
}

BettingLobbyState deal_pregame(std::vector<PlayerSlotType> slots, ScenarioPreset preset, uint64_t seed,
                               const SessionBankrolls& bankrolls) {
    BettingLobbyState s;
    const size_t n = slots.size();
    s.map = GameMap::generate_with_config(seed, n, terrain_cfg(preset), WORLD_SIZE, WORLD_SIZE);

    // The deal stream is used only for the initial hands, so every seat's five cards depend on the
    // seed alone. The rerolls draw from the second stream and cannot shift what any seat was
    // dealt.
    ChaCha8Rng deal = ChaCha8Rng::seed_from_u64(seed + STARTING_ITEMS_SEED_OFFSET);
    s.items.resize(n);
    // Hands fill seat by seat. Seat 0 takes draws 1 to 5 and seat 1 takes draws 6 to 10.
    for (std::vector<StartingItemCard>& hand : s.items) {
        for (size_t k = 0; k < STARTING_ITEMS_PER_SEAT; ++k) hand.push_back(generate_starting_item(deal));
    }
    const std::optional<size_t> human = first_human_seat(slots);
    // The computer seats draw from this stream first, in seat order. finish_mulligan later
    // continues the same stream, so the human's replacements depend on how many cards the
    // computers rerolled.
    s.rng = ChaCha8Rng::seed_from_u64(seed + REROLL_SEED_OFFSET);

    // Match seat i is bankroll seat i, so the stacks come out in match-seat order.
    std::vector<uint64_t> seats(n);
    for (size_t i = 0; i < n; ++i) seats[i] = i;
    std::vector<int32_t> stacks = bankroll_stacks(bankrolls, seats);
    s.reroll_paid.assign(n, 0);
    for (size_t i = 0; i < n; ++i) {
        // The human seat rerolls later, through finish_mulligan, with the cards it marks itself.
        if (slots[i].is_human()) continue;
        for (const size_t card : ai_mulligan_decision(s.items[i])) {
            // A reroll is paid in full or not at all. With a stack of 150 and two cards chosen,
            // the first reroll costs 100 and leaves 50, and the loop stops before the second.
            if (stacks[i] < REROLL_COST) break;
            stacks[i] -= REROLL_COST;
            s.reroll_paid[i] += REROLL_COST;
            s.mulligan_pot += REROLL_COST;
            s.items[i][card] = generate_starting_item(s.rng);
        }
    }

    // Every seat holds five items, so every seat shows one.
    std::vector<ItemKind> shown;
    for (const std::vector<StartingItemCard>& hand : s.items) {
        if (const std::optional<ItemKind> b = best_item(hand)) shown.push_back(*b);
    }
    // The round starts from the stacks left after the computer rerolls, so reroll chips are
    // already gone when the blinds post.
    s.betting = BettingState::new_round(stacks, n, shown, human, seed);
    s.slots = std::move(slots);
    s.log = {"Blinds posted."};
    s.seed = seed;
    s.think_timer = PREGAME_FIRST_THINK_SECONDS;
    // With no human seat, the mulligan screen is skipped.
    s.mulligan_pending = human.has_value();
    s.preset = preset;
    return s;
}

size_t presented_seat(const BettingLobbyState& s) { return first_human_seat(s.slots).value_or(0); }

// An out-of-range card index is ignored. Unmarking is always allowed. A new mark is accepted only
// while fewer than MAX_REROLLS (2) cards are marked.
void toggle_reroll_mark(BettingLobbyState& s, size_t card) {
    if (card >= s.selected.size()) return;
    if (s.selected[card]) {
        s.selected[card] = false;
        return;
    }
    const size_t marked = static_cast<size_t>(std::count(s.selected.begin(), s.selected.end(), true));
    if (marked < MAX_REROLLS) s.selected[card] = true;
}

void finish_mulligan(BettingLobbyState& s) {
    const size_t seat = presented_seat(s);
    size_t k = 0;
    for (size_t card = 0; card < s.selected.size(); ++card) {
        if (!s.selected[card]) continue;
        k += 1;
        // k counts every mark, even one with no card to replace. These bounds checks only keep the
        // write inside the hand.
        if (seat < s.items.size() && card < s.items[seat].size()) s.items[seat][card] = generate_starting_item(s.rng);
    }
    if (seat < s.betting.seats.size()) {
        // Every marked card is replaced even when the stack covers less than the full cost.
        BettingSeat& bs = s.betting.seats[seat];
        // Two marks cost 200. With a stack of 150 the clamp takes 150 and leaves 0. A negative
        // stack pays 0 instead of growing.
        const int32_t paid = std::clamp(static_cast<int32_t>(k) * REROLL_COST, 0, std::max(bs.stack, 0));
        bs.stack -= paid;
        s.mulligan_pot += paid;
        if (seat < s.reroll_paid.size()) s.reroll_paid[seat] += paid;
    }
    // The marks are cleared so a later mulligan starts with none.
    s.selected = {};
    s.mulligan_pending = false;
    s.log.push_back(k > 0 ? "Mulligan: rerolled " + std::to_string(k) + " card(s)." : "Mulligan: kept all cards.");
}

bool human_to_act(const BettingState& round) {
    // This is false once the round is over or to_act points past the seats.
    return !round.round_over && round.to_act < round.seats.size() && round.seats[round.to_act].is_human;
}

std::string_view seat_status_text(SeatStatus status) {
    switch (status) {
        case SeatStatus::Called: return "Called";
        case SeatStatus::Raised: return "Raised";
        case SeatStatus::Folded: return "Folded";
        case SeatStatus::AllIn: return "All-In";
        // Waiting, like any unlisted value, falls through to "...".
        case SeatStatus::Waiting: break;
    }
    return "...";
}

std::string computer_action_line(size_t seat_number, const BetDecision& d, int32_t to_call) {
    const std::string p = "P" + std::to_string(seat_number);
    switch (d.action) {
        case BET_CHECK_OR_CALL:
            // to_call alone decides the wording: above zero it reads "called", otherwise
            // "checked".
            return to_call > 0 ? p + " called " + std::to_string(to_call) + "." : p + " checked.";
        case BET_RAISE: return p + " raised by " + std::to_string(d.amount) + ".";
        case BET_ALL_IN: return p + " went all-in.";
        // Every action not named above, the fold included, reads as "folded".
        default: return p + " folded.";
    }
}

void step_pregame_computers(BettingLobbyState& s, float dt) {
    BettingState& round = s.betting;
    // These returns leave the timer untouched. While the human acts or after the round ends, the
    // countdown is frozen.
    if (round.round_over || round.to_act >= round.seats.size() || human_to_act(round)) return;
    s.think_timer -= dt;
    if (s.think_timer > 0.0f) return;
    // Any overshoot is dropped. From 1.0, a step of 0.6 and then 0.4 makes the seat act, and the
    // timer restarts at exactly 0.5 whatever dt was.
    s.think_timer = COMPUTER_THINK_SECONDS;
    const size_t i = round.to_act;
    const BettingSeat& seat = round.seats[i];
    // A seat without a base uses the origin. A seat without a hand passes an empty span.
    const Position base = i < s.map.bases.size() ? s.map.bases[i] : Position{0.0f, 0.0f};
    const std::span<const StartingItemCard> items =
        i < s.items.size() ? std::span<const StartingItemCard>(s.items[i]) : std::span<const StartingItemCard>();
    const BetDecision d = ai_pregame_betting_decision(seat, round.current_bet, round.total_pot(),
                                                      s.map.resource_nodes, base, items);
    // The log line is built before process_action, while committed still holds the amount from
    // before this action. Seats are shown numbered from 1.
    s.log.push_back(computer_action_line(i + 1, d, round.current_bet - seat.committed));
    round.process_action(d.action, d.amount);
}

}  // namespace quill
