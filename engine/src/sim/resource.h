// Resource control: which seat holds each resource node this tick.
#pragma once

#include <vector>

#include "sim/entity.h"
#include "world/map.h"
#include "world/spatial_grid.h"

namespace quill {

// A unit counts toward a node within this distance, the boundary included.
inline constexpr float RESOURCE_CONTROL_RADIUS = 120.0f;
inline constexpr float RESOURCE_CONTROL_RADIUS_SQ = 14400.0f;

// Gives each node to the seat with strictly the most units within 120, or to nobody.
// `unit_grid` must have been refilled from `units`: its indices are positions in that list.
void update_resource_control(std::vector<ResourceNode>& nodes, const std::vector<Unit>& units,
                             const SpatialGrid& unit_grid);

}  // namespace quill
