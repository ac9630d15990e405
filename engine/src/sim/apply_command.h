// The Commands phase: queued orders checked against the state and applied in submission order.
#pragma once

#include <array>
#include <cstdint>

#include "sim/command.h"

namespace quill {

struct GameState;

// Move, attack-move and attack orders a seat may give per tick (group orders count once).
inline constexpr uint32_t ORDER_BUDGET_PER_TICK = 24;

// Per seat: order commands seen so far this tick.
using OrderBudget = std::array<uint32_t, 8>;

// True for the variants that draw on the budget: MoveUnit, AttackMove, AttackUnit,
// AttackMoveGroup and MoveGroup.
bool is_order_command(const Command& c);

// Applies every queued command once, in order, and leaves the queue empty (keeping its
// storage). Commands naming a seat above 7 are dropped here; any other command that names
// a missing or foreign entity, or cannot be paid, is dropped without changing anything.
void apply_commands(GameState& state);

// One command against the state with this tick's budget. `state.unit_index` must describe
// `state.units`. The seat must be below 8.
void apply_command(GameState& state, const PlayerCommand& command, OrderBudget& budget);

}  // namespace quill
