// What a bot sees of a match: one seat's observation record and its JSON text.
//
// The JSON is a wire format read by bot programs: keys are written in declaration order (never
// sorted), f32 values as the shortest text that reads back as the same f32 with ".0" on whole
// values, non-finite floats as null. Enemy units and buildings are listed only when the cell
// under them is visible to the seat, with their private fields blanked.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/result.h"
#include "sim/entity.h"

namespace quill {

class GameView;
class JsonWriter;
struct GameMap;
struct GameState;

struct BotUnitObs {
    uint32_t id = 0;
    float x = 0.0f;
    float y = 0.0f;
    uint8_t unit_type = 0;       // UnitType index
    int32_t hp = 0;
    int32_t max_hp = 0;          // the type's base hp, never buffed
    bool has_target = false;     // enemies: always false
    bool attack_moving = false;  // enemies: always false
    friend bool operator==(const BotUnitObs&, const BotUnitObs&) = default;
};

struct BotBuildingObs {
    uint32_t id = 0;
    float x = 0.0f;
    float y = 0.0f;
    uint8_t kind = 0;  // BuildingKind index
    int32_t hp = 0;
    int32_t max_hp = 0;
    bool spawn_toggle = false;                          // enemies: false
    uint32_t spawn_progress = 0;                        // enemies: 0
    std::array<uint32_t, UPGRADE_TYPE_COUNT> upgrades{};  // enemies: zeros
    friend bool operator==(const BotBuildingObs&, const BotBuildingObs&) = default;
};

struct BotResourceNodeObs {
    float x = 0.0f;
    float y = 0.0f;
    float richness = 0.0f;
    uint8_t control = 0;  // 0 nobody, 1 this seat, 2 another seat
    friend bool operator==(const BotResourceNodeObs&, const BotResourceNodeObs&) = default;
};

struct BotGameObs {
    uint32_t tick = 0;
    int32_t resources = 0;
    std::vector<BotUnitObs> my_units;
    std::vector<BotBuildingObs> my_buildings;
    std::vector<BotUnitObs> enemy_units;
    std::vector<BotBuildingObs> enemy_buildings;
    std::vector<BotResourceNodeObs> resource_nodes;
    uint32_t items_collected = 0;
    uint8_t result = 0;  // 0 running, 1 this seat won, 2 another seat won, 3 no winner
    friend bool operator==(const BotGameObs&, const BotGameObs&) = default;
};

// The seat's observation from the local match. Reads the seat's fog grid as it stands: the
// caller recomputes that seat's fog first.
BotGameObs observe(const GameState& state, PlayerId seat);

// The same record read through any view (a network bot reads the client's remote view).
BotGameObs observe_view(const GameView& view, PlayerId seat);

// Compact JSON text of the record. The record holds only numbers, booleans and lists, so this
// does not fail in practice; the error is there for the callers' sake.
Result<std::string> obs_to_json(const BotGameObs& obs);

// True when the cell under pos is marked in the grid. Negative (and NaN) coordinates fall in
// cell 0; positions beyond the last column or row are never visible, and neither is anything
// on an empty or short grid.
bool bot_obs_cell_visible(std::span<const uint8_t> grid, const GameMap& map, Position pos);

// Result mapping: running 0; won 1 for the winner and 2 for the others; anything else 3.
uint8_t bot_obs_result(uint8_t game_result, PlayerId winner, PlayerId seat);

void write_json(JsonWriter& w, const BotUnitObs& u);
void write_json(JsonWriter& w, const BotBuildingObs& b);
void write_json(JsonWriter& w, const BotResourceNodeObs& n);
void write_json(JsonWriter& w, const BotGameObs& obs);

}  // namespace quill
