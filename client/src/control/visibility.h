// The one test of whether a world point lies in a visible cell of a viewer's fog grid.
#pragma once

#include <cstdint>
#include <span>

#include "sim/entity.h"
#include "world/map.h"

namespace quill {

// Visible when the point's cell (truncated, saturating, NaN as 0) lies inside the map's grid
// (a column at or past `cols` is outside, not the next row's first cell) and its byte is 1.
// An empty or short grid counts as not visible and is never read past.
bool point_visible(std::span<const uint8_t> vis, const GameMap& map, Position p);

}  // namespace quill
