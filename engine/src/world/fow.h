// Fog of war: which map cells one seat sees now, by sight discs cut by Mountain line of sight.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "world/entity_records.h"
#include "world/map.h"

namespace quill {

// Side of the square in which a seat's units share one eye.
inline constexpr float FOG_BUCKET_SIZE = 40.0f;

// One eye per 40-unit bucket: the first unit with the largest radius in it, at its own position.
struct FogBucket {
    int32_t bx = 0;
    int32_t by = 0;
    Position eye{};
    float radius = 0.0f;
};

// Reused between fog computations; keeps its storage (so does the Mountain copy it carries). Buckets are found through a flat index
// over the map's bucket grid, with a linear list for the rare keys beyond it.
struct FogBucketCache {
    std::vector<FogBucket> buckets;     // in order of first use
    std::vector<int32_t> slot;          // bucket grid cell -> index into buckets, -1 for none
    std::vector<uint32_t> outside;      // indices into buckets of keys beyond the bucket grid
    std::vector<uint8_t> mountains;     // flat copy of the map's Mountain cells, per computation
    // Sight lines by offset (dx, dy) within line_reach: the cells strictly between, as offsets
    // in a grid of line_cols columns; line k's cells are line_steps[line_first[k] .. line_first[k + 1]).
    int64_t line_reach = -1;
    int64_t line_cols = 0;
    std::vector<uint32_t> line_first;
    std::vector<int32_t> line_steps;
    int32_t grid_cols = 0;
    int32_t grid_rows = 0;
};

// The seat's visibility grid (cols x rows bytes, row-major, 1 visible): its units' merged eyes
// with radius x vision_mult, then its buildings (140, ArrowTower 200, not scaled). Hit points
// are not looked at. Allocates only the returned grid once the cache has warmed up.
std::vector<uint8_t> compute_fow_for_player(const std::vector<Unit>& units,
                                            const std::vector<Building>& buildings,
                                            const GameMap& map, float vision_mult, PlayerId seat,
                                            FogBucketCache& cache);

// Sets to 1 every cell the eye sees: cell centre within the radius (inclusive) and no Mountain
// strictly between the eye's cell and the cell. Cells already 1 stay 1.
void fow_mark_visible(std::vector<uint8_t>& grid, const std::vector<std::vector<Terrain>>& terrain,
                      size_t cols, size_t rows, Position eye, float radius, float cell_size);

}  // namespace quill
