/*
 * Tests point_visible on a small 4 x 3 grid, where a cell's index is row x cols + column. It then
 * tests update_fog_memory on a test state: what gets recorded, that a ghost keeps its last seen
 * position, and that removed entities are dropped even in fog.
 */
#include "control/fog_memory.h"

#include <gtest/gtest.h>

#include <limits>

#include "control/visibility.h"
#include "sim/state_test_fixture.h"
#include "view/local_view.h"
#include "world/map.h"

namespace quill {
namespace {

// Twelve cells of 20 units each, covering 80 x 60 world units.
GameMap small_grid_map() {
    GameMap m;
    m.cols = 4;
    m.rows = 3;
    m.cell_size = 20.0f;
    return m;
}

TEST(PointVisible, GridEdgesAndBadCoordinates) {
    const GameMap map = small_grid_map();
    std::vector<uint8_t> vis(12, 1);
    const struct { Position p; size_t grid_size; bool want; } cases[] = {
        {{10, 10}, 12, true},
        {{79.9f, 59.9f}, 12, true},
        {{80, 10}, 12, false},   // column 4 = cols: outside, not row 1's first cell
        {{10, 60}, 12, false},   // row 3 = rows
        {{-25, 10}, 12, false},  // column -1
        {{-5, 10}, 12, true},    // truncates toward zero: column 0
        {{std::numeric_limits<float>::quiet_NaN(), 10}, 12, true},  // NaN reads as 0
        {{1e30f, 10}, 12, false},
        {{70, 50}, 11, false},   // short grid never read past
        {{10, 10}, 0, false},    // no visibility information yet
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.p.x << "," << c.p.y << " grid " << c.grid_size);
        // Each row refills the grid at that row's length with visible cells, so only the position
        // and the grid length decide the result.
        vis.assign(c.grid_size, 1);
        EXPECT_EQ(point_visible(vis, map, c.p), c.want);
    }
    vis.assign(12, 1);
    // (30, 30) falls in column 1, row 1, which is index 1 x 4 + 1 = 5, the one cell set to hidden.
    vis[5] = 0;
    EXPECT_FALSE(point_visible(vis, map, {30, 30}));
}

TEST(FogMemory, RecordsVisibleEnemiesAndStarsAndForgetsTheGone) {
    GameState state = test::empty_state();
    state.buildings = {test::building(1, BuildingKind::Circhery, 1, {100, 100}),
                       test::building(2, BuildingKind::Squarracks, 0, {120, 100}),   // own: never recorded
                       test::building(3, BuildingKind::Hematite, 1, {2400, 2400})};  // in fog
    Star star;
    star.id = 9;
    star.pos = {110, 130};
    star.tier = StarTier::Medium;
    state.stars = {star};
    // Only the first ten rows and columns are visible, and building 3 lies outside them.
    std::vector<uint8_t> vis(125 * 125, 0);
    for (int row = 0; row < 10; ++row)
        for (int col = 0; col < 10; ++col) vis[row * 125 + col] = 1;
    const LocalGameView view(state);
    FogMemory memory;
    update_fog_memory(memory, view, vis, 0);
    ASSERT_EQ(memory.buildings.size(), 1u);
    // Only building 1 qualifies: building 2 is the viewer's own and building 3 stands in hidden
    // cells.
    EXPECT_EQ(memory.buildings.at(1), (RememberedBuilding{{100, 100}, 1, BuildingKind::Circhery}));
    ASSERT_EQ(memory.stars.size(), 1u);
    EXPECT_EQ(memory.stars.at(9), (RememberedStar{{110, 130}, StarTier::Medium}));

    // Covered by fog and moved: the ghost stays where it was seen.
    std::fill(vis.begin(), vis.end(), 0);
    state.stars[0].pos = {900, 900};
    update_fog_memory(memory, view, vis, 0);
    EXPECT_EQ(memory.stars.at(9).pos, (Position{110, 130}));
    EXPECT_EQ(memory.buildings.at(1).pos, (Position{100, 100}));

    // Destroyed out of sight: forgotten at the next update.
    state.buildings.erase(state.buildings.begin());
    state.stars.clear();
    // Buildings 2 and 3 are still in the view but were never recorded, so both maps end empty.
    update_fog_memory(memory, view, vis, 0);
    EXPECT_TRUE(memory.buildings.empty());
    EXPECT_TRUE(memory.stars.empty());
}

TEST(FogMemory, NothingOutsideTheGridIsRecorded) {
    GameState state = test::empty_state();
    state.buildings = {test::building(1, BuildingKind::Circhery, 1, {-30, 10}),
                       test::building(2, BuildingKind::Circhery, 1, {2500, 10})};  // column 125
    // With every cell visible, both buildings are still outside the grid: -30 truncates to column
    // -1.
    const std::vector<uint8_t> vis(125 * 125, 1);
    FogMemory memory;
    update_fog_memory(memory, LocalGameView(state), vis, 0);
    EXPECT_TRUE(memory.buildings.empty());
}

}  // namespace
}  // namespace quill
