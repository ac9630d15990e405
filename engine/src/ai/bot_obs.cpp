// What a bot sees of a match: building the observation and writing its JSON.
#include "ai/bot_obs.h"

#include "core/f32.h"
#include "core/json.h"
#include "sim/game.h"
#include "view/game_view.h"
#include "world/map.h"

namespace quill {
namespace {

// Everything one observation reads, whether from the local state or through a view.
struct ObsSource {
    // The fog span holds one byte per map cell in row-major order, and a non-zero byte means the
    // seat sees that cell. An empty span hides every enemy, because bot_obs_cell_visible checks
    // each index against the span's size.
    const GameMap& map;
    std::span<const Unit> units;
    std::span<const Building> buildings;
    std::span<const uint8_t> fog;
    // resources and items_collected belong to the observing seat. tick, game_result and winner are
    // match-wide; bot_obs_result turns the last two into the seat's own result.
    int32_t resources;
    size_t items_collected;
    uint32_t tick;
    uint8_t game_result;
    PlayerId winner;
};

// `own` decides whether the private fields are filled; an enemy keeps has_target and attack_moving
// at false. max_hp comes from the type's stats and not from the unit, so a buffed unit can show hp
// above max_hp (150 of 100 in the tests).
BotUnitObs unit_obs(const Unit& u, bool own) {
    BotUnitObs o;
    o.id = u.id;
    o.x = u.pos.x;
    o.y = u.pos.y;
    o.unit_type = static_cast<uint8_t>(u.unit_type);
    o.hp = u.hp;
    o.max_hp = unit_stats(u.unit_type).max_hp;
    if (own) {
        o.has_target = u.move_target.has_value() || u.attack_target.has_value();
        o.attack_moving = u.attack_moving;
    }
    return o;
}

// This follows the same split as unit_obs. An enemy building keeps spawn_toggle false,
// spawn_progress 0 and every upgrade level 0.
BotBuildingObs building_obs(const Building& b, bool own) {
    BotBuildingObs o;
    o.id = b.id;
    o.x = b.pos.x;
    o.y = b.pos.y;
    o.kind = static_cast<uint8_t>(b.kind);
    o.hp = b.hp;
    o.max_hp = building_max_hp(b.kind);
    if (own) {
        o.spawn_toggle = b.spawn_active;
        o.spawn_progress = b.spawn_progress;
        o.upgrades = b.levels;
    }
    return o;
}

// An unclaimed node gives 0, a node held by this seat gives 1, and a node held by any other seat
// gives 2.
uint8_t node_control(const std::optional<PlayerId>& controlled_by, PlayerId seat) {
    if (!controlled_by.has_value()) return 0;
    return *controlled_by == seat ? 1 : 2;
}

// The seat's own units and buildings are listed in full whatever the fog says. Everything else is
// listed only when the cell under it is visible in src.fog. Each list keeps the source order.
BotGameObs build_obs(const ObsSource& src, PlayerId seat) {
    BotGameObs obs;
    obs.tick = src.tick;
    obs.resources = src.resources;
    for (const Unit& u : src.units) {
        if (u.owner == seat) {
            obs.my_units.push_back(unit_obs(u, true));
        } else if (bot_obs_cell_visible(src.fog, src.map, u.pos)) {
            obs.enemy_units.push_back(unit_obs(u, false));
        }
    }
    for (const Building& b : src.buildings) {
        if (b.owner == seat) {
            obs.my_buildings.push_back(building_obs(b, true));
        } else if (bot_obs_cell_visible(src.fog, src.map, b.pos)) {
            obs.enemy_buildings.push_back(building_obs(b, false));
        }
    }
    // Every node is listed, whatever the fog, so the final size is known up front.
    obs.resource_nodes.reserve(src.map.resource_nodes.size());
    for (const ResourceNode& n : src.map.resource_nodes)
        obs.resource_nodes.push_back({n.pos.x, n.pos.y, n.richness, node_control(n.controlled_by, seat)});
    obs.items_collected = static_cast<uint32_t>(src.items_collected);
    obs.result = bot_obs_result(src.game_result, src.winner, seat);
    return obs;
}

// Truncated toward zero; negative and NaN give 0.
uint64_t obs_cell(float coord, float cell_size) {
    // With cells of 20, 39.9 gives 1.995 and so cell 1, while 40 gives exactly cell 2. An infinite
    // coordinate saturates to a huge cell that the bounds check then rejects.
    const int64_t c = sat_cast<int64_t>(coord / cell_size);
    // Clamping sends any negative quotient to cell 0, so x = -1e9 lands in column 0.
    return c < 0 ? 0 : static_cast<uint64_t>(c);
}

}  // namespace

bool bot_obs_cell_visible(std::span<const uint8_t> grid, const GameMap& map, Position pos) {
    const uint64_t col = obs_cell(pos.x, map.cell_size);
    const uint64_t row = obs_cell(pos.y, map.cell_size);
    // The bounds check comes before indexing. On 125 columns of 20, x = 2500 gives column 125,
    // which is rejected even though column 124 may be visible.
    if (col >= map.cols || row >= map.rows) return false;
    const uint64_t index = row * map.cols + col;  // both below 2^32 on any grid that fits in memory
    // Checking against the grid's size makes a short or empty grid read as hidden instead of being
    // read past its end.
    return index < grid.size() && grid[index] != 0;
}

// For example, with game_result 1 and winner 1, seat 1 gets 1 and seat 0 gets 2. Any game_result
// other than 0 or 1 gives every seat 3.
uint8_t bot_obs_result(uint8_t game_result, PlayerId winner, PlayerId seat) {
    if (game_result == 0) return 0;
    if (game_result == 1) return winner == seat ? 1 : 2;
    return 3;
}

// The stored fog is read as it stands and is not recomputed here.
BotGameObs observe(const GameState& state, PlayerId seat) {
    // Seats run 0 to 7; a larger one sees nothing and owns nothing.
    const bool in_range = seat < MAX_PLAYERS;
    // An out-of-range seat gets an empty fog span and zero resources and items. Ownership is still
    // compared as usual, so only units and buildings whose owner equals that seat are listed as
    // its own.
    const ObsSource src{state.map,
                        state.units,
                        state.buildings,
                        in_range ? std::span<const uint8_t>(state.fog[seat]) : std::span<const uint8_t>(),
                        in_range ? state.resources[seat] : 0,
                        in_range ? state.player_buffs[seat].collected_items.size() : 0,
                        state.tick_count,
                        state.game_result,
                        state.winner};
    return build_obs(src, seat);
}

BotGameObs observe_view(const GameView& view, PlayerId seat) {
    const auto [result, winner] = view.game_result();
    // The seat is passed straight to the view's per-seat accessors, which must accept it.
    const ObsSource src{view.map(),
                        view.units(),
                        view.buildings(),
                        view.vis_for_player(seat),
                        view.player_resources(seat),
                        view.player_buffs(seat).collected_items.size(),
                        view.tick(),
                        result,
                        winner};
    return build_obs(src, seat);
}

Result<std::string> obs_to_json(const BotGameObs& obs) {
    // Upper estimates of one record's text; a big match's observation runs to hundreds of KiB.
    constexpr size_t UNIT_BYTES = 160;
    constexpr size_t BUILDING_BYTES = 200;
    constexpr size_t NODE_BYTES = 80;
    JsonWriter w;
    // The reserve is 256 bytes for the envelope plus per-record estimates. For example, 10 units,
    // 2 buildings and 3 nodes give 256 + 1600 + 400 + 240 = 2496 bytes.
    w.reserve(256 + UNIT_BYTES * (obs.my_units.size() + obs.enemy_units.size()) +
              BUILDING_BYTES * (obs.my_buildings.size() + obs.enemy_buildings.size()) +
              NODE_BYTES * obs.resource_nodes.size());
    write_json(w, obs);
    return w.take();
}

namespace {

// Field order is the key order bots read.
constexpr auto UNIT_OBS_FIELDS = [](auto& f, auto& u) {
    // Changing the order or the spelling of these keys changes the wire text that bots parse. The
    // JSON tests pin the exact strings.
    f.field("id", u.id)
        .field("x", u.x)
        .field("y", u.y)
        .field("unit_type", u.unit_type)
        .field("hp", u.hp)
        .field("max_hp", u.max_hp)
        .field("has_target", u.has_target)
        .field("attack_moving", u.attack_moving);
};

constexpr auto BUILDING_OBS_FIELDS = [](auto& f, auto& b) {
    f.field("id", b.id)
        .field("x", b.x)
        .field("y", b.y)
        .field("kind", b.kind)
        .field("hp", b.hp)
        .field("max_hp", b.max_hp)
        .field("spawn_toggle", b.spawn_toggle)
        .field("spawn_progress", b.spawn_progress)
        .field("upgrades", b.upgrades);
};

constexpr auto RESOURCE_NODE_OBS_FIELDS = [](auto& f, auto& n) {
    f.field("x", n.x).field("y", n.y).field("richness", n.richness).field("control", n.control);
};

constexpr auto GAME_OBS_FIELDS = [](auto& f, auto& obs) {
    f.field("tick", obs.tick)
        .field("resources", obs.resources)
        .field("my_units", obs.my_units)
        .field("my_buildings", obs.my_buildings)
        .field("enemy_units", obs.enemy_units)
        .field("enemy_buildings", obs.enemy_buildings)
        .field("resource_nodes", obs.resource_nodes)
        .field("items_collected", obs.items_collected)
        .field("result", obs.result);
};

}  // namespace

// Each overload passes its record and its field list to write_json_record.
void write_json(JsonWriter& w, const BotUnitObs& u) { write_json_record(w, u, UNIT_OBS_FIELDS); }

void write_json(JsonWriter& w, const BotBuildingObs& b) { write_json_record(w, b, BUILDING_OBS_FIELDS); }

void write_json(JsonWriter& w, const BotResourceNodeObs& n) { write_json_record(w, n, RESOURCE_NODE_OBS_FIELDS); }

void write_json(JsonWriter& w, const BotGameObs& obs) { write_json_record(w, obs, GAME_OBS_FIELDS); }

}  // namespace quill
