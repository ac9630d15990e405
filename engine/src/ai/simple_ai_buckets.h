// Coarse buckets over a list of units, so the AI's short-range enemy searches skip far units.
//
// A search only narrows the candidates; the distance test itself is the caller's exact
// squared-distance comparison, and ties are broken by list index, so every answer equals the
// one of a plain scan over the whole list.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "sim/entity.h"

namespace quill {

// Bucket side in world units; searches may reach at most this far.
inline constexpr float UNIT_BUCKET_SIZE = 128.0f;

struct UnitBuckets {
    int32_t cols = 0;
    int32_t rows = 0;
    std::vector<uint32_t> start;  // bucket b holds items[start[b] .. start[b + 1])
    std::vector<uint32_t> items;  // list indices, ascending within each bucket
    std::vector<uint32_t> cursor;

    // Sorts the list's units into buckets over a world of this size; points outside it fall
    // into the edge buckets.
    void rebuild(std::span<const Unit* const> list, float width, float height);
};

// True when some unit of the list lies within sqrt(range_sq) of p (boundary included).
// range_sq must not exceed UNIT_BUCKET_SIZE squared.
bool any_unit_within(const UnitBuckets& buckets, std::span<const Unit* const> list, Position p,
                     float range_sq);

// The list index of the unit nearest to p within sqrt(range_sq) (boundary included) that
// passes `accept`; the lowest index among equals. range_sq must not exceed UNIT_BUCKET_SIZE
// squared.
std::optional<uint32_t> nearest_unit_within(const UnitBuckets& buckets,
                                            std::span<const Unit* const> list, Position p,
                                            float range_sq, bool (*accept)(const Unit&));

}  // namespace quill
