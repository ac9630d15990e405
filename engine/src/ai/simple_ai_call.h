// The working sets of one acting AI call, shared by its steps, and the small tests they all use.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "ai/simple_ai.h"
#include "sim/command.h"
#include "sim/entity.h"

namespace quill {

struct GameState;

// Squared ranges of the AI's tests (boundary included unless a step says "closer than").
inline constexpr float ENGAGE_RANGE_SQ = 14400.0f;     // 120
inline constexpr float HOME_THREAT_RANGE_SQ = 160000.0f;  // 400
inline constexpr float HOME_RANGE_SQ = 62500.0f;       // 250

// Built at the start of an acting call (step 2) and filled in by the steps as they run.
// Every list keeps the GameState's order.
struct AiCall {
    const GameState* state = nullptr;
    PlayerId seat = 0;
    uint32_t tick = 0;
    float cell_size = 20.0f;
    std::vector<const Unit*> own_units;
    std::vector<const Building*> own_buildings;
    std::vector<const Unit*> enemy_units;               // every other seat's, seen or not
    std::vector<const Building*> enemy_buildings;
    std::vector<const Unit*> visible_enemy_units;       // in a cell the seat sees
    std::vector<const Building*> visible_enemy_buildings;
    Position base;
    Position centre;
    int32_t resources = 0;
    uint32_t unit_cap = 300;
    float opponents = 1.0f;
    float average_enemy_army = 0.0f;
    bool behind = false;

    // Step 3.
    UnitType preferred = UnitType::Triangle;
    UnitType secondary = UnitType::Circle;
    bool secondary_allowed = false;
    // Step 8: visible enemy units within 400 of the base.
    uint32_t home_threats = 0;
    // Step 9: where a squad formed in this call goes.
    Position attack_target;
    // Step 11.
    uint32_t wanted_defenders = 0;

    std::vector<PlayerCommand> out;
};

// Step 2 over the given fog grid of the seat; also sorts the seat's ids and the enemy
// buckets into `ai`'s working storage.
AiCall make_ai_call(const GameState& state, PlayerId seat, std::span<const uint8_t> fog, AiState& ai);

// Both points in one map cell, by truncated division and without clamping.
bool same_cell(Position a, Position b, float cell_size);

// The unit already has exactly this destination and is attack-moving: a repeat would only
// restart its path.
inline bool under_way(const Unit& u, Position dest) {
    return u.move_target.has_value() && *u.move_target == dest && u.attack_moving;
}

// Own-unit index of the seat's unit with this id, if it still lives.
std::optional<uint32_t> own_index_of(const AiState& ai, uint32_t id);

// Appends an order of the acting seat.
inline void issue(AiCall& c, Command command) { c.out.push_back(PlayerCommand{c.seat, std::move(command)}); }

// Free units: own units not taken by an earlier step of this call.
uint32_t count_free(const AiState& ai);
uint32_t count_free_within(const AiCall& c, const AiState& ai, Position p, float range_sq);
// Visible enemy units within sqrt(range_sq) of p, boundary included.
uint32_t count_visible_enemies_within(const AiCall& c, Position p, float range_sq);

// The base hit points of a type, without buffs.
inline float base_hp(UnitType t) { return static_cast<float>(unit_stats(t).max_hp); }

}  // namespace quill
