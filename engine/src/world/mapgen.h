// Steps of map generation that are worth testing on their own; GameMap::generate_with_config runs them.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/rng.h"
#include "world/map.h"

namespace quill {

// A cols x rows grid of flags, cell (cx, cy) at cy * cols + cx. The hill and mountain
// automata work on these before they become terrain.
struct MaskGrid {
    uint64_t cols = 0;
    uint64_t rows = 0;
    std::vector<uint8_t> cells;

    static MaskGrid make(uint64_t cols, uint64_t rows) {
        return MaskGrid{cols, rows, std::vector<uint8_t>(cols * rows, 0)};
    }
    bool at(uint64_t cx, uint64_t cy) const { return cells[cy * cols + cx] != 0; }
    void set(uint64_t cx, uint64_t cy, bool v) { cells[cy * cols + cx] = v ? 1 : 0; }
    uint64_t count() const;

    bool operator==(const MaskGrid&) const = default;
};

// Automaton threshold from a kernel fraction: round(frac * k) half away from zero, at
// least 1, saturated to u32 (NaN gives 1).
uint32_t automaton_threshold(float frac, float kernel_cells);

// One draw from [0, 100) per cell, row-major; a cell is set when the draw is below scatter.
void seed_mask(MaskGrid& grid, uint32_t scatter, ChaCha8Rng& rng);

// One cellular-automaton pass over the (2r + 1)^2 - 1 neighbours; a negative r clears the grid.
void smooth_mask(MaskGrid& grid, int32_t radius, uint32_t born, uint32_t survive);

// Clears every 4-connected group of set cells smaller than min_size.
void remove_small_blobs(MaskGrid& grid, uint64_t min_size);

// Clears set cells until exactly target remain, fewest set neighbours first, ties by one
// draw from [0, 1000) per set cell (row-major). Draws nothing when count <= target.
void trim_to_coverage(MaskGrid& grid, uint64_t target, ChaCha8Rng& rng);

// With a percentage p: trims to halfway, then to p% of all cells, then drops groups under
// 3 cells. Absent: does nothing.
void limit_coverage(MaskGrid& grid, std::optional<uint32_t> pct, ChaCha8Rng& rng);

// Carves a three-cell-wide corridor from every base that base 0 cannot reach to the
// nearest mountain edge of base 0's region (breadth-first, right, left, down, up).
void connect_bases(TerrainGrid& tiles, uint64_t cols, uint64_t rows,
                   const std::vector<Position>& bases);

// Flat cells with a HighGround cell among their eight neighbours become Ramp; decided
// from the grid as it was, so ramps never spread from ramps.
void mark_ramps(TerrainGrid& tiles, uint64_t cols, uint64_t rows);

}  // namespace quill
