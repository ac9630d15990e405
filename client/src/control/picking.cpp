// Pick radii of the input handlers.
#include "control/picking.h"

#include <algorithm>

namespace quill {
namespace {

// A NaN ratio lands on the upper bound instead of passing through as NaN.
float clamp_ratio(float ratio, float lo, float hi) { return std::max(lo, std::min(hi, ratio)); }

}  // namespace

float unit_pick_radius(float zoom) { return clamp_ratio(10.0f / zoom, 5.0f, 15.0f); }
float building_pick_radius(float zoom) { return clamp_ratio(10.0f / zoom, 25.0f, 50.0f); }
float star_pick_radius(float zoom) { return clamp_ratio(10.0f / zoom, 36.0f, 72.0f); }
float star_order_pick_radius(float zoom) { return clamp_ratio(10.0f / zoom, 36.0f, 54.0f); }
float own_building_click_radius(float zoom) { return std::max(25.0f, 25.0f / zoom); }

}  // namespace quill
