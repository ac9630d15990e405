// Which submitted commands a recording keeps: those the tick can act on, so that a replay holds
// what changes its match and nothing that a flood of useless orders adds.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/apply_command.h"
#include "sim/command.h"

namespace quill {

struct GameState;

// Order commands each seat has submitted for one tick, counted as the Commands phase will count
// them (a failing order uses up the budget too).
struct RecordedOrderCount {
    uint32_t tick = 0;
    OrderBudget orders{};
};

// The commands of `batch` that the tick applying it may act on, in order. Left out are those the
// tick drops without any change whatever comes before them in the queue: a seat outside the
// match; an order command past the seat's ORDER_BUDGET_PER_TICK in the tick (counted in `count`
// over every batch of the tick, recorded or not); a command naming no unit or building the seat
// owns (a group order listing none of its units, an empty list included), a production switch
// or spawn type for a building that has none, an attack on nothing attackable, an elimination
// of another seat. Submissions come between ticks and nothing but the Commands phase changes the
// match before the batch is applied, so re-simulating only the kept commands gives the same
// match: each one meets the same state, and none is pushed past the budget.
std::vector<PlayerCommand> commands_worth_recording(const GameState& state, const std::vector<PlayerCommand>& batch,
                                                    RecordedOrderCount& count);

}  // namespace quill
