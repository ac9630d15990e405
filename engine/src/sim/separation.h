// The Separation phase: overlapping units push each other apart, and off buildings and stars.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/worker_pool.h"
#include "sim/entity.h"

namespace quill {

struct GameState;

// One occupied 20-unit bucket: its key, its slice of SeparationScratch::order and the box
// around its units.
struct SeparationBucket {
    int32_t col = 0;
    int32_t row = 0;
    uint32_t begin = 0;
    uint32_t end = 0;
    float min_x = 0.0f;
    float max_x = 0.0f;
    float min_y = 0.0f;
    float max_y = 0.0f;
    bool any_tactical = false;
};

// What the pair push reads of a unit.
struct SeparationBody {
    float x = 0.0f;
    float y = 0.0f;
    float id = 0.0f;        // the unit's id rounded to f32, as the coincident-pair angle uses it
    float mass = 0.0f;      // heavy units give way less
    bool busy = false;      // attack_flash or cooldown running: stiffer
    bool targeted = false;  // has an attack target: not pushed as hard as an idle crowd
    bool tactical = false;  // keeps 30 units of spacing instead of 10
};

// cos and sin of the parting angle of two coincident units by the difference of their ids
// (offset by PARTING_TABLE_HALF), worked out once each: a stack of units spawned on one spot
// parts thousands of pairs with the same few differences.
struct PartingTable {
    std::vector<std::array<float, 2>> dir;
    std::vector<uint8_t> known;
};

// Storage of the bucket map, kept in the match state so a tick allocates nothing once warm.
struct SeparationScratch {
    std::vector<int32_t> unit_col;    // bucket of each unit
    std::vector<int32_t> unit_row;
    std::vector<SeparationBody> unit_bodies;  // each unit's body, in list order
    std::vector<uint32_t> cell_fill;  // counting sort over the occupied bucket range
    std::vector<uint32_t> order;      // unit indices, bucket by bucket, list order within one
    std::vector<SeparationBucket> buckets;  // by column, then row
    // The units and their pushes in `order` order, so the pair loops stay in a few arrays.
    std::vector<SeparationBody> bodies;
    std::vector<float> body_x;  // bodies' positions again, side by side for the pair screen
    std::vector<float> body_y;
    std::vector<float> push_x;
    std::vector<float> push_y;
    // Per bucket: the bucket index of its eight neighbours, or NO_BUCKET (see bucket_links).
    std::vector<std::array<uint32_t, 8>> links;
    std::vector<uint32_t> slot_bucket;  // per slot of `order`: its bucket
    // One table per tick thread: the threads fill theirs without touching each other's.
    std::array<PartingTable, MAX_TICK_THREADS> parting;
};

inline constexpr int32_t PARTING_TABLE_HALF = 1 << 16;

SeparationBody separation_body(const Unit& u);

// The pair push of two bodies closer than dmin (d2min = dmin squared), in f32 and in a fixed
// order: adds a's share to (ax, ay), then subtracts b's from (bx, by).
void push_pair_apart(const SeparationBody& a, const SeparationBody& b, float d2min, float dmin,
                     float& ax, float& ay, float& bx, float& by);

// Pair push of units a and b when they stand closer than dmin (d2min = dmin squared): adds a's
// share of the push to its accumulators and subtracts b's, weighted by mass. Coincident units
// part along an angle derived from their ids.
void apply_separation(const std::vector<Unit>& units, std::vector<float>& push_x,
                      std::vector<float>& push_y, float d2min, float dmin, size_t a, size_t b);

// The pair pushes of every unit into scratch.push_x/_y (slot order), for buckets and bodies as
// build_buckets leaves them. push_pairs_in_order walks the pairs once in the phase's order and
// adds each push to both units; gather_pair_pushes walks each bucket's own pairs once, bucket
// beside bucket, then has each unit add its pushes across buckets in that same order, so the
// sums come out bit for bit the same.
void push_pairs_in_order(SeparationScratch& scratch);
void gather_pair_pushes(SeparationScratch& scratch);
// Sorts the units into buckets and fills scratch's bodies, buckets and zeroed pushes.
void build_buckets(const std::vector<Unit>& units, SeparationScratch& scratch);

// Pushes overlapping units apart (pairs within a 20-unit bucket, then pairs of adjacent
// buckets), pushes units off buildings and stars, moves each pushed unit once without entering
// a Mountain or leaving the map, then lifts units out of building footprints.
// Uses state.separation_push_x/_y and state.separation_scratch; reads building_grid.
void run_separation_phase(GameState& state);

}  // namespace quill
