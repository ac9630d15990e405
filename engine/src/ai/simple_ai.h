// The built-in AI: one seat's memory between calls, and the step that turns the match into its orders.
//
// The AI reads the whole GameState (it is not limited to a view), recomputes the acting seat's
// fog grid and otherwise changes nothing: every decision leaves as a PlayerCommand for the caller
// to submit. It draws no random numbers; every choice among equals falls to list order or to a
// stable sort, so two machines given the same match issue the same orders in the same order.
// Order matters: the engine keeps only the first orders of a seat in a tick.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "ai/simple_ai_buckets.h"
#include "sim/command.h"
#include "sim/entity.h"

namespace quill {

struct GameState;

// One seat's memory; the caller makes a fresh one per seat when it creates the match.
struct AiState {
    std::optional<std::vector<uint32_t>> attack_squad;  // unit ids in recruiting order
    Position attack_target;                            // meaningful while attack_squad exists
    uint32_t attack_started = 0;
    std::optional<std::vector<uint32_t>> raid_squad;
    Position raid_target;  // meaningful while raid_squad exists
    uint32_t raid_started = 0;
    std::optional<uint32_t> scout;
    // Preferred unit type (Square, Circle or Triangle) and the tick from which it may change.
    std::optional<std::pair<UnitType, uint32_t>> unit_choice;
    uint32_t patrol_index = 0;  // 0..3

    // Working storage of one call, kept so its allocations survive between calls.
    std::vector<uint8_t> taken;                          // per own unit, by own-unit index
    std::vector<std::pair<uint32_t, float>> scratch;     // (own-unit index, sort key)
    std::vector<std::pair<uint32_t, uint32_t>> own_ids;  // (unit id, own-unit index), by id
    UnitBuckets enemy_buckets;
    UnitBuckets visible_enemy_buckets;
};

// One step of the seat. On a tick not divisible by 4 it returns nothing and changes nothing;
// otherwise it recomputes the seat's fog grid, updates `ai`, and returns the seat's orders in
// the order they were decided, each carrying `seat`. Seats 8 and above get nothing.
std::vector<PlayerCommand> generate_commands(GameState& state, PlayerId seat, AiState& ai);

// The fog byte of the cell under (x, y): the cell is found by truncation and clamped into the
// map, so points beyond an edge read the edge cell. A grid shorter than the map reads 0 there.
uint8_t fow_pos(std::span<const uint8_t> grid, const GameState& state, float x, float y);

}  // namespace quill
