// The Separation phase: overlapping units push each other apart, and off buildings and stars.
#pragma once

#include <cstdint>
#include <vector>

namespace quill {

struct GameState;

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

// Pushes overlapping units apart (pairs within a 20-unit bucket, then pairs of adjacent
// buckets), pushes units off buildings and stars, moves each pushed unit once without entering
// a Mountain or leaving the map, then lifts units out of building footprints.
// Uses state.separation_push_x/_y and state.separation_scratch; reads building_grid.
void run_separation_phase(GameState& state);

}  // namespace quill
