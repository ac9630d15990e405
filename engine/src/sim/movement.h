// The Movement phase: orders follow their targets, idle units pick up enemies, flow fields carry units to their goals.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "sim/entity.h"
#include "world/pathfinding.h"

namespace quill {

struct GameState;

// Flow fields a tick builds at most; the rest wait for later ticks.
inline constexpr uint32_t MAX_NEW_FIELDS_PER_TICK = 6;

// Where a unit stands and whose it is: what the enemy searches read of every candidate.
struct UnitSpot {
    Position pos;
    PlayerId owner = 0;
};

// Storage the phase keeps in the match state (GameState::movement_scratch), so that a warm
// tick allocates nothing.
struct MovementScratch {
    // Per unit_grid cell: bit s set when a unit of seat s is filed there. Enemy searches step
    // over the cells that hold only the searcher's own army.
    std::vector<uint8_t> unit_cell_seats;
    // A compact copy of every unit for the searches' inner loops, in unit_grid's order (entry k
    // is the unit at unit_grid.items[k]), so a cell's candidates lie side by side.
    std::vector<UnitSpot> unit_spots;
    // Per map cell (column-major): how many units steer for it this tick.
    std::vector<uint32_t> goal_tally;
    // Per unit: the enemy its acquisition search found (an index into units), or none.
    std::vector<size_t> acquired;
    // Per unit: the (column, row) of the cell it steers for this tick, or none.
    std::vector<std::optional<std::pair<int32_t, int32_t>>> unit_goal_cells;
    // One search context per field a tick builds, so the tick's new fields are built side by
    // side; the first takes in the map and the others copy it.
    std::array<PathfindingContext, MAX_NEW_FIELDS_PER_TICK> field_searches;
};

// The tick calls these five in this order; the last four are timed as the phase's sub-steps.
// They read `unit_grid` as refilled after the Commands phase and `building_grid` as refilled
// after Spawning, draw no random numbers and walk the unit list in list order.

// prev_pos = pos and the attack-flash countdown for every unit; a unit standing outside the map
// or on a Mountain goes to the nearest walkable spot, one inside a building footprint to the
// centre of the nearest open cell.
void movement_preamble(GameState& state);

// Attack orders follow their targets (or walk back to engage_origin when the target is gone);
// idle units of this tick's parity acquire the nearest enemy unit; attack-moving units of this
// tick's parity look ahead for the nearest enemy within 100 (unit_goals).
void track_targets(GameState& state);

// Collects the goal cell of every unit with somewhere to go, trims the flow-field cache when it
// holds more than 300 fields, and computes at most 6 missing fields, most-wanted first.
// Sets flow_fields_computed.
void update_flow_fields(GameState& state);

// in_range_flags: 1 for each unit with an attack order that has an enemy within its weapon's
// reach this tick, so it holds instead of walking. With searches_ready, the enemy searches use
// what track_targets prepared: right after it (and the flow fields, which move no unit), unit
// positions, owners and unit_grid are still the same.
void compute_hold_positions(GameState& state, bool searches_ready = false);

// Moves every unit that may walk one step along its flow field, turns it, handles arrival and
// patrol turn-around, then pushes every unit off walls. `upgrades` is the tick's per-seat table.
void apply_movement(GameState& state, const std::array<UpgradeBonuses, MAX_PLAYERS>& upgrades);

// The whole phase, untimed: the five steps above in order.
void run_movement_phase(GameState& state, const std::array<UpgradeBonuses, MAX_PLAYERS>& upgrades);

}  // namespace quill
