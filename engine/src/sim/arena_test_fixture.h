// Small hand-built battlefields for the combat, projectile and star tests.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "core/f32.h"
#include "core/rng.h"
#include "sim/combat_scratch.h"
#include "sim/entity.h"
#include "world/map.h"
#include "world/spatial_grid.h"

namespace quill::arena {

// A flat 2,500 x 2,500 map with 20-unit cells and every list the fighting phases take.
struct Arena {
    GameMap map;
    std::vector<Unit> units;
    std::vector<Building> buildings;
    std::vector<Star> stars;
    std::vector<Projectile> projectiles;
    std::array<PlayerBuffs, 8> buffs{};
    std::array<UpgradeBonuses, 8> bonuses{};
    SpatialGrid unit_grid = SpatialGrid::new_for_world(2500.0f, 2500.0f, UNIT_GRID_INV_CELL_SIZE);
    SpatialGrid building_grid =
        SpatialGrid::new_for_world(2500.0f, 2500.0f, BUILDING_GRID_INV_CELL_SIZE);
    CombatScratch scratch;
    ChaCha8Rng rng = ChaCha8Rng::seed_from_u64(7);
    uint32_t next_id = 100;

    Arena() {
        map.cols = 125;
        map.rows = 125;
        map.num_players = 2;
        map.width = 2500.0f;
        map.height = 2500.0f;
        map.cell_size = 20.0f;
        map.tiles.assign(125, std::vector<Terrain>(125, Terrain::Flat));
        map.building_obstacles.assign(125 * 125, false);
    }

    // Index of the new unit (references would dangle as the list grows).
    std::size_t add_unit(UnitType type, PlayerId owner, Position pos, int32_t hp = 1000) {
        units.push_back(make_unit(next_id++, type, owner, pos, hp, 0.0f));
        return units.size() - 1;
    }

    std::size_t add_building(BuildingKind kind, PlayerId owner, Position pos, int32_t hp = 1500) {
        Building b;
        b.pos = pos;
        b.id = next_id++;
        b.hp = hp;
        b.owner = owner;
        b.kind = kind;
        buildings.push_back(b);
        return buildings.size() - 1;
    }

    std::size_t add_star(StarTier tier, Position pos, int32_t hp = 5000) {
        Star s;
        s.pos = pos;
        s.home = pos;
        s.id = next_id++;
        s.hp = hp;
        s.max_hp = hp;
        s.tier = tier;
        stars.push_back(s);
        return stars.size() - 1;
    }

    // Marks the cell under (x, y).
    void set_terrain(Position p, Terrain t) {
        map.tiles[sat_cast<std::size_t>(p.y / 20.0f)][sat_cast<std::size_t>(p.x / 20.0f)] = t;
    }

    // The fighting phases read grids refilled from the current lists.
    void refill_grids() {
        unit_grid.rebuild(units);
        building_grid.rebuild_from(buildings);
    }
};

}  // namespace quill::arena
