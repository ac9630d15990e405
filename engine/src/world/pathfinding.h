// Grid pathfinding over the map's cells: flow fields, movement steps, wall push, nearest-cell searches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/position.h"
#include "world/map.h"

namespace quill {

// A map cell by column and row (signed: positions left of or above the map give negatives).
struct GridCell {
    int32_t col = 0;
    int32_t row = 0;
    bool operator==(const GridCell&) const = default;
};

// Cell of a world position: x / cell size and y / cell size truncated toward zero, saturating,
// NaN giving 0; so -20 < x < 0 still falls in column 0.
inline GridCell cell_of_pos(const GameMap& map, Position p) {
    return GridCell{cell_of(p.x, map.cell_size), cell_of(p.y, map.cell_size)};
}

// Direction code meaning "no step": the goal itself and cells the search never reached.
inline constexpr uint8_t DIR_NONE = 255;

// Step (dx, dy) of a direction code 0..7; codes skip the centre of the 3x3 block.
struct CellStep {
    int32_t dx;
    int32_t dy;
};
CellStep dir_step(uint8_t code);
// Code of a step with dx, dy in -1..1, not both 0.
uint8_t dir_code(int32_t dx, int32_t dy);

// Scratch of the breadth-first search, reused by every flow field of a match; its storage is
// kept between searches. Cells are addressed by padded index (col + 1) + (row + 1) x (width + 2),
// so that every cell of the grid has eight neighbours in the arrays and no test needs bounds.
struct PathfindingContext {
    // Per search: bit 0 walkable, bit 1 building obstacle, bit 2 "open" (pathable and not yet
    // reached). The border is all zero. Clearing the open bit on arrival makes one byte answer
    // both "may enter" and "is new".
    std::vector<uint8_t> cell_flags;
    std::vector<uint8_t> map_flags;  // cell_flags before a search, from the map as last loaded
    std::vector<uint8_t> dir;       // direction code of each cell after the last search
    std::vector<uint64_t> queue;    // frontier: padded index | code << 32; kept at its largest size
    size_t queue_len = 0;           // entries of the last search: every cell it reached, in order
    uint64_t generation = 0;        // searches run since the arrays were made
    int32_t width = 0;
    int32_t height = 0;

    static PathfindingContext new_sized(int32_t width, int32_t height);
    // Fresh arrays when the map's size differs from the context's; otherwise nothing.
    void ensure_size(const GameMap& map);
    // Takes in the map's terrain and building obstacles for the searches that follow; load
    // again whenever either changes.
    void load_map(const GameMap& map);
    // Takes in the map as `loaded` last took it in: a copy, cheaper than reading the map again.
    void copy_map_from(const PathfindingContext& loaded);
};

// 4-neighbour step count from every cell to the nearest Mountain: 0 on Mountains, at most 254,
// 255 where no Mountain was reached.
struct WallDistanceGrid {
    std::vector<uint8_t> dist;
    int32_t width = 0;
    int32_t height = 0;

    static WallDistanceGrid compute(const GameMap& map);
};

// Direction codes toward one goal cell, one byte per cell (DIR_NONE for none).
struct FlowField {
    std::vector<uint8_t> dirs;
    GridCell goal;
    int32_t width = 0;
    int32_t height = 0;
};

// Flow fields kept between ticks by goal cell (col, row). Looked up, never iterated in a rule.
// A field dropped from the cache keeps its storage for the next new one, so once the cache has
// held its largest number of fields, making new ones allocates nothing.
class FlowFieldCache {
public:
    using Key = std::pair<int32_t, int32_t>;

    size_t size() const { return index_.size(); }
    bool empty() const { return index_.empty(); }
    const FlowField* find(Key key) const;
    size_t count(Key key) const { return find(key) != nullptr ? 1 : 0; }
    // The field under a key that is present.
    const FlowField& at(Key key) const { return *find(key); }
    // The field under the key; an absent key gets a field on recycled storage, whose contents
    // the caller then overwrites.
    FlowField& operator[](Key key);
    // Drops every entry whose key `drop` returns true for.
    template <typename Drop>
    void erase_if(Drop&& drop) {
        size_t kept = 0;
        for (const auto& [key, slot] : index_) {
            if (drop(key)) {
                free_.push_back(slot);
            } else {
                index_[kept++] = {key, slot};
            }
        }
        index_.resize(kept);
    }
    void clear() { erase_if([](Key) { return true; }); }
    // f(key, field) for every entry, in key order.
    template <typename F>
    void for_each(F&& f) const {
        for (const auto& [key, slot] : index_) f(key, slots_[slot]);
    }

private:
    std::vector<std::pair<Key, uint32_t>> index_;  // sorted by key: where each field lives
    std::vector<FlowField> slots_;                 // every field made so far, live or free
    std::vector<uint32_t> free_;                   // slots no entry uses
};

Position cell_centre(const GameMap& map, GridCell c);
// In the grid and not Mountain (building obstacles do not count; see GameMap::is_cell_pathable).
bool cell_walkable(const GameMap& map, int32_t col, int32_t row);

// Breadth-first field toward (goal_col, goal_row) over pathable cells; diagonals cut no Mountain
// corner and pass between two building-blocked sides never. A goal outside the grid gives a
// field without directions. Reuses the context's storage.
FlowField compute_flow_field_ctx(int32_t goal_col, int32_t goal_row, const GameMap& map,
                                 bool allow_diagonal, PathfindingContext& ctx);
// The same, written into `field` (its storage reused).
void compute_flow_field_into(FlowField& field, int32_t goal_col, int32_t goal_row, const GameMap& map,
                             bool allow_diagonal, PathfindingContext& ctx);
// The same over the map as ctx.load_map last took it in: several fields of one tick share
// the one load.
void compute_flow_field_loaded(FlowField& field, int32_t goal_col, int32_t goal_row, const GameMap& map,
                               bool allow_diagonal, PathfindingContext& ctx);

// One step of at most `speed` from `pos` toward `target`: straight when the target is within
// 20 units and the cell line is clear, else toward the next cell of the field. A step into a
// cell that is not pathable leaves the position unchanged.
Position move_with_flow_field(const GameMap& map, const FlowField& field, Position pos,
                              Position target, float speed);

// Pushes a position away from Mountains within two cells. The grid (may be null) lets
// positions far from any Mountain return at once.
Position push_from_walls(const GameMap& map, const WallDistanceGrid* wall_distance, Position pos,
                         float strength);

// The position itself when its cell is walkable, else the centre of the nearest walkable cell
// (8-neighbour search), else the position unchanged.
Position find_nearest_walkable(const GameMap& map, Position pos);

// Nearest pathable cell to (col, row) clamped into the grid (4-neighbour search), or the
// clamped cell when none is reachable. Needs a grid of at least one cell.
GridCell find_nearest_pathable_cell(const GameMap& map, int32_t col, int32_t row);

// Centre of find_nearest_pathable_cell of the position's cell.
Position find_nearest_pathable_pos(const GameMap& map, Position pos);

}  // namespace quill
