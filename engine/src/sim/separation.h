// The Separation phase: overlapping units push each other apart, and off buildings and stars.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quill {

struct GameState;
struct Unit;

// One occupied 20-unit bucket: its key and its slice of SeparationScratch::order.
struct SeparationBucket {
    int32_t col = 0;
    int32_t row = 0;
    uint32_t begin = 0;
    uint32_t end = 0;
};

// Storage of the bucket map, kept in the match state so a tick allocates nothing once warm.
struct SeparationScratch {
    std::vector<int32_t> unit_col;    // bucket of each unit
    std::vector<int32_t> unit_row;
    std::vector<uint32_t> cell_fill;  // counting sort over the occupied bucket range
    std::vector<uint32_t> order;      // unit indices, bucket by bucket, list order within one
    std::vector<SeparationBucket> buckets;  // by column, then row
    std::vector<float> xs;            // positions and Tactical flags in `order` order
    std::vector<float> ys;
    std::vector<uint8_t> tactical;
};

// Pair push of units a and b when they stand closer than dmin (d2min = dmin squared): adds a's
// share of the push to its accumulators and subtracts b's, weighted by mass. Coincident units
// part along an angle derived from their ids.
void apply_separation(const std::vector<Unit>& units, std::vector<float>& push_x,
                      std::vector<float>& push_y, float d2min, float dmin, size_t a, size_t b);

// Pushes overlapping units apart (pairs within a 20-unit bucket, then pairs of adjacent
// buckets), pushes units off buildings and stars, moves each pushed unit once without entering
// a Mountain or leaving the map, then lifts units out of building footprints.
// Uses state.separation_push_x/_y and state.separation_scratch; reads building_grid.
void run_separation_phase(GameState& state);

}  // namespace quill
