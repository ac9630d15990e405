// Small hand-built match states for the movement and separation tests.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "sim/entity.h"
#include "sim/game.h"
#include "world/map.h"
#include "world/test_maps.h"

namespace quill::fixtures {

// A Flat map of size x size world units in 20-unit cells, with two bases.
inline GameMap flat_map(float size = 400.0f) {
    const auto cells = static_cast<size_t>(size / 20.0f);
    GameMap m = test::open_map(cells, cells);
    m.bases = {{40.0f, 40.0f}, {size - 40.0f, size - 40.0f}};
    m.num_players = 2;
    return m;
}

inline void set_terrain(GameMap& m, int32_t col, int32_t row, Terrain t) {
    m.tiles[static_cast<size_t>(row)][static_cast<size_t>(col)] = t;
}

inline Unit unit(UnitType type, Position pos, PlayerId owner = 0) {
    return make_unit(0, type, owner, pos, unit_stats(type).max_hp, 0.0f);
}

inline Building building(BuildingKind kind, Position pos, PlayerId owner) {
    Building b;
    b.pos = pos;
    b.kind = kind;
    b.owner = owner;
    b.hp = building_max_hp(kind);
    return b;
}

inline Star star(Position pos) {
    Star s;
    s.pos = pos;
    s.home = pos;
    s.hp = 300;
    s.max_hp = 300;
    return s;
}

// Refreshes what the tick builds before Movement: obstacles, building and unit grids.
inline void refresh_grids(GameState& s) {
    s.map.rebuild_building_obstacles(s.buildings);
    s.building_grid.rebuild_from(s.buildings);
    s.unit_grid.rebuild(s.units);
    s.buildings_dirty = false;
}

// A state holding exactly these entities. Ids rise in list order: buildings from 1, then stars,
// then units, as a real match hands them out.
inline GameState make_state(std::vector<Unit> units, std::vector<Building> buildings = {},
                            std::vector<Star> stars = {}, GameMap map = flat_map()) {
    GameState s = GameState::new_from_map(std::move(map), 7);
    s.buildings = std::move(buildings);
    s.stars = std::move(stars);
    s.units = std::move(units);
    uint32_t id = 1;
    for (Building& b : s.buildings) b.id = id++;
    for (Star& st : s.stars) st.id = id++;
    for (Unit& u : s.units) u.id = id++;
    s.next_entity_id = id;
    s.flow_field_cache.clear();
    refresh_grids(s);
    return s;
}

inline const std::array<UpgradeBonuses, MAX_PLAYERS> NO_UPGRADES{};

}  // namespace quill::fixtures
