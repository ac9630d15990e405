// Which entity a point picks: the zoom-dependent radii and the running-nearest search.
#pragma once

#include <cstdint>
#include <optional>

#include "sim/entity.h"

namespace quill {

// Radii in world units for a camera zoom z. Most are 10 screen pixels held within world bounds.
float unit_pick_radius(float zoom);           // clamp(10 / z, 5, 15)
float building_pick_radius(float zoom);       // clamp(10 / z, 25, 50)
float star_pick_radius(float zoom);           // clamp(10 / z, 36, 72)
float star_order_pick_radius(float zoom);     // clamp(10 / z, 36, 54): the right-click target pick
float own_building_click_radius(float zoom);  // max(25 / z, 25)

// One running nearest over one or several lists searched in turn: a candidate is taken when its
// squared distance is within its radius squared and strictly below the best so far, so on equal
// distances the one offered first stays. NaN distances never count.
struct NearestPick {
    explicit NearestPick(Position around) : target(around) {}

    Position target;
    bool found = false;
    uint32_t best_id = 0;
    float best_sq = 0.0f;

    // True when the candidate became the current nearest.
    bool offer(uint32_t candidate, Position pos, float radius) {
        const float d_sq = dist_sq(pos, target);
        if (!(d_sq <= radius * radius)) return false;
        if (found && !(d_sq < best_sq)) return false;
        found = true;
        best_id = candidate;
        best_sq = d_sq;
        return true;
    }

    std::optional<uint32_t> id() const { return found ? std::optional<uint32_t>(best_id) : std::nullopt; }
};

}  // namespace quill
