// Tests of resource control: strict majority within 120, ties, boundary and grid use.
#include "sim/resource.h"

#include <gtest/gtest.h>

#include <cmath>

#include "sim/state_test_fixture.h"

namespace quill {
namespace {

using test::unit;

// Units of the given seats spread on a small circle around (1000, 1000), within 120.
std::vector<Unit> crowd_of(const std::vector<PlayerId>& owners) {
    // Units lie 50 from the centre at steps of 0.7 radians, all well inside the 120 radius, so
    // only their owners decide the result.
    std::vector<Unit> units;
    for (size_t i = 0; i < owners.size(); ++i) {
        const float a = static_cast<float>(i) * 0.7f;
        units.push_back(unit(static_cast<uint32_t>(i), UnitType::Square, owners[i],
                             {1000.0f + 50.0f * std::cos(a), 1000.0f + 50.0f * std::sin(a)}));
    }
    return units;
}

// Rebuilds the grid from the same units it passes in, so grid indices match positions in the list;
// whatever the node held before is overwritten.
std::optional<PlayerId> control(const std::vector<Unit>& units, std::optional<PlayerId> before) {
    std::vector<ResourceNode> nodes = {ResourceNode{{1000.0f, 1000.0f}, 1.0f, before}};
    SpatialGrid grid = SpatialGrid::new_for_world(test::WORLD, test::WORLD, UNIT_GRID_INV_CELL_SIZE);
    grid.rebuild(units);
    update_resource_control(nodes, units, grid);
    return nodes[0].controlled_by;
}

// Each case starts with seat 5 in control, so a case that gives nobody shows that earlier control
// is not kept; 3, 3, 2 ties at the top, while 3, 3, 4 gives seat 2, which has 4 units.
TEST(UpdateResourceControl, StrictMajorityWins) {
    const struct { const char* name; std::vector<PlayerId> owners; std::optional<PlayerId> want; } cases[] = {
        {"nobody", {}, std::nullopt},
        {"one unit", {3}, PlayerId{3}},
        {"3, 3, 2", {0, 0, 0, 1, 1, 1, 2, 2}, std::nullopt},
        {"3, 3, 4", {0, 0, 0, 1, 1, 1, 2, 2, 2, 2}, PlayerId{2}},
        {"5 vs 5", {0, 6, 0, 6, 0, 6, 0, 6, 0, 6}, std::nullopt},
        {"6 vs 5", {0, 6, 0, 6, 0, 6, 0, 6, 0, 6, 6}, PlayerId{6}},
        {"seat 7 counts", {7, 7, 1}, PlayerId{7}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // `crowd_of` builds the units and `control` judges them, with seat 5 as the previous
        // holder.
        EXPECT_EQ(control(crowd_of(c.owners), PlayerId{5}), c.want);
    }
}

// 120 away gives 14400, equal to the limit, so the unit counts; 120.001 squared is just above it,
// so that unit does not.
TEST(UpdateResourceControl, BoundaryIsInclusive) {
    const struct { float dx; bool counts; } cases[] = {
        {120.0f, true}, {120.001f, false}, {-120.0f, true}, {0.0f, true}, {200.0f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dx);
        const std::vector<Unit> units = {unit(1, UnitType::Triangle, 4, {1000.0f + c.dx, 1000.0f})};
        EXPECT_EQ(control(units, std::nullopt), c.counts ? std::optional<PlayerId>(4) : std::nullopt);
    }
}

TEST(UpdateResourceControl, EachNodeIsJudgedAlone) {
    // Unit 1 is 100 from both nodes, so it counts at each; units 2 and 3 are 210 and 230 from the
    // first node but 10 and 30 from the second.
    const std::vector<Unit> units = {unit(1, UnitType::Square, 0, {1100.0f, 1000.0f}),
                                     unit(2, UnitType::Square, 1, {1210.0f, 1000.0f}),
                                     unit(3, UnitType::Square, 1, {1230.0f, 1000.0f})};
    std::vector<ResourceNode> nodes = {ResourceNode{{1000.0f, 1000.0f}, 1.0f, std::nullopt},
                                       ResourceNode{{1200.0f, 1000.0f}, 1.0f, std::nullopt}};
    SpatialGrid grid = SpatialGrid::new_for_world(test::WORLD, test::WORLD, UNIT_GRID_INV_CELL_SIZE);
    grid.rebuild(units);
    update_resource_control(nodes, units, grid);
    EXPECT_EQ(nodes[0].controlled_by, std::optional<PlayerId>(0));  // seat 1's units are 210 away
    EXPECT_EQ(nodes[1].controlled_by, std::optional<PlayerId>(1));  // 2 against 1
}

}  // namespace
}  // namespace quill
