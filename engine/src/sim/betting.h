// A poker-style betting round among seats: blinds, actions in turn, and the pots at its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "sim/entity.h"

namespace quill {

inline constexpr int32_t SMALL_BLIND = 50;
inline constexpr int32_t BIG_BLIND = 100;
inline constexpr int32_t MIN_RAISE = 100;

enum class SeatStatus : uint8_t { Waiting = 0, Called = 1, Raised = 2, Folded = 3, AllIn = 4 };

// Action codes of process_action; any other value folds.
inline constexpr uint8_t BET_FOLD = 0;
inline constexpr uint8_t BET_CHECK_OR_CALL = 1;
inline constexpr uint8_t BET_RAISE = 2;
inline constexpr uint8_t BET_ALL_IN = 3;

struct BettingSeat {
    size_t player = 0;                 // the seat's own index
    std::optional<ItemKind> item;      // the item card shown for the seat
    int32_t committed = 0;             // chips put into this round
    int32_t stack = 0;                 // chips left
    SeatStatus status = SeatStatus::Waiting;
    bool is_human = false;
    friend bool operator==(const BettingSeat&, const BettingSeat&) = default;
};

// One pot: who can win it (seat indices, ascending) and how much it holds.
struct Pot {
    std::vector<size_t> eligible;
    int32_t amount = 0;
    friend bool operator==(const Pot&, const Pot&) = default;
};

// One round. The caller reads the fields directly, feeds the seat at `to_act` its action
// through process_action, and settles `pots` once `round_over` is set.
struct BettingState {
    std::vector<BettingSeat> seats;
    std::vector<Pot> pots;             // empty until the round is over; main pot first
    std::vector<bool> acted;           // per seat: acted since the last raise
    size_t to_act = 0;
    size_t small_blind_seat = 0;
    size_t big_blind_seat = 0;
    int32_t current_bet = 0;
    bool round_over = false;

    // Starts a round of n seats: seat i gets stacks[i] and items[i] (none when the list is
    // shorter), seat dealer mod n posts the small blind and the next one the big blind.
    // Callers pass n >= 2 and one stack per seat; a missing stack counts as 0 and n = 0 gives
    // a round that is already over, so a bad call cannot crash.
    static BettingState new_round(std::span<const int32_t> stacks, size_t n,
                                  std::span<const ItemKind> items, std::optional<size_t> human,
                                  uint64_t dealer);

    // Applies `action` (and `amount`, read only for a raise) for the seat at to_act; returns
    // true when the round is over afterwards. Once over, it changes nothing and returns true.
    bool process_action(uint8_t action, int32_t amount);

    // Ends the round where it stands, as when its table is left halfway: the chips committed
    // so far form the pots as at a normal end, and every seat keeps its status (a bet nobody
    // called yet comes back to its seat as a pot only that seat can win). Once over, it
    // changes nothing.
    void end_now();

    // What the seat to act must add to call: min(stack, current_bet - committed), at least 0;
    // 0 once the round is over.
    int32_t call_amount() const;
    // Sum of the committed chips, clamped to the i32 range.
    int32_t total_pot() const;
    // Seats that have not folded, ascending.
    std::vector<size_t> non_folded_indices() const;

    friend bool operator==(const BettingState&, const BettingState&) = default;
};

}  // namespace quill
