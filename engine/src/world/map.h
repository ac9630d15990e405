// The ground of one match: terrain cells, resource nodes, star spawns, bases and building blockers.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/f32.h"
#include "world/entity_records.h"
#include "world/terrain_config.h"

namespace quill {

// One byte per cell. A Ramp behaves like Flat for every query; it only marks hill borders.
enum class Terrain : uint8_t { Flat, HighGround, Mountain, Ramp };

// tiles[cy][cx]; row 0 lies at y = 0.
using TerrainGrid = std::vector<std::vector<Terrain>>;
// reach[cy][cx], the shape of a TerrainGrid.
using CellGrid = std::vector<std::vector<bool>>;

// Cells are 20 world units wide in every map the game makes.
inline constexpr float MAP_CELL_SIZE = 20.0f;

struct ResourceNode {
    Position pos;
    float richness = 1.0f;                   // income factor, [0.5, 2.0) when generated
    std::optional<PlayerId> controlled_by;   // rewritten every tick by resource control

    bool operator==(const ResourceNode&) const = default;
};

struct StarSpawn {
    Position pos;                            // the star's home
    StarTier tier = StarTier::Weak;

    bool operator==(const StarSpawn&) const = default;
};

struct GameMap {
    TerrainGrid tiles;
    std::vector<ResourceNode> resource_nodes;  // in generation order
    std::vector<StarSpawn> star_spawns;        // in generation order; one star each
    std::vector<Position> bases;               // seat i's base at index i
    std::vector<bool> building_obstacles;      // cy * cols + cx; all false until the first rebuild
    uint64_t cols = 0;
    uint64_t rows = 0;
    uint64_t num_players = 0;
    float width = 0.0f;
    float height = 0.0f;
    float cell_size = MAP_CELL_SIZE;

    bool operator==(const GameMap&) const = default;

    // A pure function of its five inputs (see mapgen.cpp). Always returns a complete map
    // for width and height above 400; every caller passes 2,500 x 2,500. The settings
    // are trusted: read untrusted ones through parse_terrain_config, which bounds the
    // work they can ask for.
    static GameMap generate_with_config(uint64_t seed, uint64_t players,
                                        const TerrainGenConfig& config, float width, float height);

    // True when the cell under (x, y) lies in the grid and is HighGround (a Ramp is not).
    bool is_high_ground(float x, float y) const;
    // In the grid, not Mountain and not blocked by a building.
    bool is_cell_pathable(int32_t cx, int32_t cy) const;
    // Marks every cell whose centre lies strictly within 25 units of a building.
    void rebuild_building_obstacles(const std::vector<Building>& buildings);

    // Cells reachable from (sx, sy) through 4-connected non-Mountain cells; nothing when
    // the start lies outside the grid or on a Mountain.
    static CellGrid flood_fill(const TerrainGrid& tiles, uint64_t cols, uint64_t rows,
                               uint64_t sx, uint64_t sy);
    // Turns the Mountain cells of the (2 radius + 1)^2 square around pos's cell into Flat.
    static void clear_mountains_around(TerrainGrid& tiles, uint64_t cols, uint64_t rows,
                                       Position pos, int32_t radius);
};

// World coordinate of a cell's centre: (c + 0.5) * size in f32.
float cell_center(int64_t c, float cell_size);

// Every unit asks the three below several times a tick: inline.

// Column (or row) of a world coordinate: truncated toward zero and saturated, so -5
// falls in cell 0 and NaN in cell 0.
inline int32_t cell_of(float coord, float cell_size) { return sat_cast<int32_t>(coord / cell_size); }

// 0 <= cx < cols and 0 <= cy < rows as signed values.
inline bool cell_in_grid(int64_t cx, int64_t cy, uint64_t cols, uint64_t rows) {
    return cx >= 0 && cy >= 0 && static_cast<uint64_t>(cx) < cols &&
           static_cast<uint64_t>(cy) < rows;
}

inline bool GameMap::is_cell_pathable(int32_t cx, int32_t cy) const {
    if (!cell_in_grid(cx, cy, cols, rows)) return false;
    if (tiles[cy][cx] == Terrain::Mountain) return false;
    return !building_obstacles[static_cast<uint64_t>(cy) * cols + static_cast<uint64_t>(cx)];
}

}  // namespace quill
