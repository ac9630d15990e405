/*
 * Checks the zoom-to-radius functions against a table of zooms, and NearestPick's acceptance
 * rules: the radius edge, ties, per-candidate radii and NaN.
 */
#include "control/picking.h"

#include <gtest/gtest.h>

#include <limits>

namespace quill {
namespace {

TEST(PickRadii, TenPixelsWithinWorldBounds) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each row is a zoom then the five expected radii; at 0.15 the ratio 66.67 sits inside the
    // star bounds but above the order cap of 54.
    const struct { float zoom, unit, building, star, star_order, own_building; } cases[] = {
        {4.0f, 5, 25, 36, 36, 25},        // 2.5 px in world units: raised to the floors
        {1.0f, 10, 25, 36, 36, 25},
        {0.5f, 15, 25, 36, 36, 50},
        {0.2f, 15, 50, 50, 50, 125},
        {0.15f, 15, 50, 66.666664f, 54, 166.66667f},
        {0.1f, 15, 50, 72, 54, 250},
        {0.05f, 15, 50, 72, 54, 500},
        {nan, 15, 50, 72, 54, 25},        // never NaN
    };
    // On NaN the four clamped radii give their upper bounds, while own_building_click_radius gives
    // its floor of 25 because std::max keeps its first argument when the comparison fails.
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "zoom " << c.zoom);
        EXPECT_FLOAT_EQ(unit_pick_radius(c.zoom), c.unit);
        EXPECT_FLOAT_EQ(building_pick_radius(c.zoom), c.building);
        EXPECT_FLOAT_EQ(star_pick_radius(c.zoom), c.star);
        EXPECT_FLOAT_EQ(star_order_pick_radius(c.zoom), c.star_order);
        EXPECT_FLOAT_EQ(own_building_click_radius(c.zoom), c.own_building);
    }
}

TEST(NearestPick, StrictlyNearerReplacesAndTheEdgeCounts) {
    NearestPick pick(Position{0, 0});
    EXPECT_FALSE(pick.offer(1, {10.01f, 0}, 10));
    EXPECT_TRUE(pick.offer(2, {0, 10}, 10));   // on the radius
    EXPECT_FALSE(pick.offer(3, {-10, 0}, 10)); // as near: the first stays
    EXPECT_FALSE(pick.offer(4, {0, 9}, 5));    // nearer but outside its own radius
    EXPECT_TRUE(pick.offer(5, {0, 9}, 40));
    EXPECT_FALSE(pick.offer(6, {std::numeric_limits<float>::quiet_NaN(), 0}, 40));
    EXPECT_FALSE(pick.offer(7, {1e30f, 0}, 40));
    // Candidate 5 at squared distance 81 beat candidate 2 at 100, and every later offer was
    // rejected.
    EXPECT_EQ(pick.id(), 5u);
    EXPECT_EQ(NearestPick(Position{0, 0}).id(), std::nullopt);
}

}  // namespace
}  // namespace quill
