// Small hand-built matches for the tests of the match state, commands, economy and tick.
#pragma once

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "core/bits_test_fixture.h"
#include "sim/game.h"

namespace quill::test {

inline constexpr float WORLD = 2500.0f;

// A flat 2,500 x 2,500 map with these bases (seat count = number of bases), no nodes, no stars.
inline GameMap flat_map(std::initializer_list<Position> bases) {
    GameMap m;
    m.cols = 125;
    m.rows = 125;
    m.tiles.assign(125, std::vector<Terrain>(125, Terrain::Flat));
    m.building_obstacles.assign(125 * 125, false);
    m.bases = bases;
    m.num_players = m.bases.size();
    m.width = WORLD;
    m.height = WORLD;
    m.cell_size = 20.0f;
    return m;
}

// Two seats in opposite corners, bases far apart.
inline GameMap two_seat_map() { return flat_map({{400.0f, 400.0f}, {2100.0f, 2100.0f}}); }

// A state on the map with seed 7, buildings in place, nothing else.
inline GameState make_state(GameMap map) { return GameState::new_from_map(std::move(map), 7); }

// A bare state with no buildings at all (units and buildings are added by the test).
inline GameState empty_state(uint32_t seats = 2) {
    GameState s = make_state(two_seat_map());
    s.buildings.clear();
    s.num_players = seats;
    return s;
}

inline Unit unit(uint32_t id, UnitType type, PlayerId owner, Position pos) {
    return make_unit(id, type, owner, pos, unit_stats(type).max_hp, 0.0f);
}

inline Building building(uint32_t id, BuildingKind kind, PlayerId owner, Position pos) {
    Building b;
    b.pos = pos;
    b.id = id;
    b.hp = building_max_hp(kind);
    b.owner = owner;
    b.kind = kind;
    return b;
}

}  // namespace quill::test
