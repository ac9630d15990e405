// Tests of the spatial grids: cell filing, query order, refills that reuse storage.
#include "world/spatial_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "world/entity_records.h"

namespace quill {
namespace {

// Builds a square unit at (x, y) with the other arguments held fixed, since the grid files
// entities only by pos.x and pos.y.
Unit square_at(float x, float y) { return make_unit(0, UnitType::Square, 0, Position{x, y}, 100, 0.0f); }

// Drains a query in iteration order, so the tests check the order of the indices as well as which
// ones come back.
std::vector<size_t> collect(const RadiusQuery& q) {
    std::vector<size_t> out;
    for (size_t i : q) out.push_back(i);
    return out;
}

TEST(SpatialGrid, SizesFromWorldAndInverseCellSize) {
    const struct {
        float width, height, inv;
        size_t cols, rows;
    } cases[] = {
        {2500.0f, 2500.0f, UNIT_GRID_INV_CELL_SIZE, 127, 127},
        {2500.0f, 2500.0f, BUILDING_GRID_INV_CELL_SIZE, 14, 14},
        {100.0f, 59.0f, 0.05f, 7, 4},  // 59 * 0.05 = 2.95 truncates to 2
        {0.0f, 0.0f, 0.05f, 2, 2},
        {-40.0f, 20.0f, 0.05f, 2, 3},  // negative products saturate at 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height << " inv " << c.inv);
        const SpatialGrid g = SpatialGrid::new_for_world(c.width, c.height, c.inv);
        EXPECT_EQ(g.cols, c.cols);
        EXPECT_EQ(g.rows, c.rows);
        EXPECT_EQ(g.cell_count(), c.cols * c.rows);
        EXPECT_EQ(g.cell_start.size(), c.cols * c.rows + 1);
        EXPECT_TRUE(g.occupied.empty());
    }
}

// On the 127 x 127 grid of 20-unit cells, 19.999 * 0.05 is just under 1 and stays in cell 0. 2600
// * 0.05 = 130 is clamped to column 126. NaN and minus infinity land in the first column or row,
// and plus infinity and 1e30 land in the last.
TEST(SpatialGrid, FilesPositionsIntoCells) {
    const SpatialGrid g = SpatialGrid::new_for_world(2500.0f, 2500.0f, UNIT_GRID_INV_CELL_SIZE);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float x, y;
        size_t cx, cy;
    } cases[] = {
        {20.0f, 0.0f, 1, 0},         // a border belongs to the higher cell
        {19.999f, 39.999f, 0, 1},
        {-3.0f, -25.0f, 0, 0},       // negative positions fall into the first cell
        {2600.0f, 2499.0f, 126, 124},  // beyond the map: the last column
        {nan, 50.0f, 0, 2},
        {inf, -inf, 126, 0},
        {1e30f, 1e30f, 126, 126},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "(" << c.x << ", " << c.y << ")");
        EXPECT_EQ(g.cell_of(c.x, c.y), c.cx + c.cy * g.cols);
    }
}

// Cells (2, 3) then (5, 3) make up row 3, and (2, 4) then (3, 4) make up row 4. Row 2 and the rest
// of each row are empty, so the order is 2, then 1 and 3 in ascending order, then 0, then 4.
TEST(SpatialGrid, QueryYieldsRowByRowThenColumnThenIndex) {
    SpatialGrid g = SpatialGrid::new_for_world(2500.0f, 2500.0f, UNIT_GRID_INV_CELL_SIZE);
    // Index 0 in cell (2, 4), indices 1 and 3 in cell (5, 3), index 2 in (2, 3), 4 in (3, 4).
    const std::vector<Unit> units = {square_at(50, 90), square_at(110, 70), square_at(45, 61), square_at(119, 79),
                                     square_at(70, 85)};
    g.rebuild(units);
    // The square covers columns 2..5 and rows 2..5.
    EXPECT_EQ(collect(g.query_radius(75.0f, 75.0f, 35.0f)), (std::vector<size_t>{2, 1, 3, 0, 4}));
}

// 200 * 0.05 = 10 plus 2 gives 12 x 12 cells, so push order makes each unit's index equal to its
// cell index.
TEST(SpatialGrid, QueryCoversExactlyTheCellsOfTheSquare) {
    SpatialGrid g = SpatialGrid::new_for_world(200.0f, 200.0f, UNIT_GRID_INV_CELL_SIZE);
    std::vector<Unit> units;  // one unit at the centre of each of the 12 x 12 cells, row-major
    for (int cy = 0; cy < 12; ++cy)
        for (int cx = 0; cx < 12; ++cx) units.push_back(square_at(cx * 20.0f + 10.0f, cy * 20.0f + 10.0f));
    g.rebuild(units);
    const auto idx = [](size_t cx, size_t cy) { return cx + cy * 12; };
    const struct {
        const char* name;
        float x, y, r;
        std::vector<size_t> want;
    } cases[] = {
        {"r = 0 gives one cell", 50.0f, 50.0f, 0.0f, {idx(2, 2)}},
        {"square straddling borders", 40.0f, 40.0f, 0.5f, {idx(1, 1), idx(2, 1), idx(1, 2), idx(2, 2)}},
        {"left of the map: clamped to column 0", -500.0f, 30.0f, 5.0f, {idx(0, 1)}},
        {"beyond the corner: clamped to the last cell", 1000.0f, 1000.0f, 1.0f, {idx(11, 11)}},
        {"negative radius: inverted bounds cover nothing", 50.0f, 50.0f, -30.0f, {}},
    };
    // With a radius of -30, x0 = 80 * 0.05 = 4 and x1 = 20 * 0.05 = 1. The iterator sees x0 > x1
    // and starts at its end, so nothing is yielded.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(collect(g.query_radius(c.x, c.y, c.r)), c.want);
    }
    // A unit far beyond the map is filed in the last cell, after the one already there.
    units.push_back(square_at(5000.0f, 5000.0f));
    g.rebuild(units);
    // Index 143 is the unit already in cell (11, 11). The new unit 144 is clamped there too and
    // comes after it because the indices within a cell are ascending.
    EXPECT_EQ(collect(g.query_radius(1000.0f, 1000.0f, 1.0f)), (std::vector<size_t>{143, 144}));
}

TEST(SpatialGrid, QueryCanStopEarly) {
    SpatialGrid g = SpatialGrid::new_for_world(200.0f, 200.0f, UNIT_GRID_INV_CELL_SIZE);
    g.rebuild({square_at(10, 10), square_at(30, 10), square_at(10, 30)});
    size_t first = 99;
    for (size_t i : g.query_radius(20.0f, 20.0f, 15.0f)) {
        first = i;
        break;
    }
    EXPECT_EQ(first, 0u);
}

// Copies a cell's span into size_t values so it compares directly with the expected vectors.
std::vector<size_t> cell_of_grid(const SpatialGrid& g, size_t c) {
    const std::span<const uint32_t> cell = g.cell(c);
    return {cell.begin(), cell.end()};
}

TEST(SpatialGrid, RefillEmptiesOldCellsAndKeepsStorage) {
    SpatialGrid g = SpatialGrid::new_for_world(2500.0f, 2500.0f, UNIT_GRID_INV_CELL_SIZE);
    std::vector<Unit> units = {square_at(10, 10), square_at(15, 12), square_at(500, 500)};
    g.rebuild(units);
    // Units 0 and 1 share cell 0, and (500, 500) lands in cell (25, 25). The occupied list follows
    // the order in which cells are first reached while scanning the units.
    EXPECT_EQ(g.occupied, (std::vector<size_t>{0, 25 + 25 * 127}));
    EXPECT_EQ(cell_of_grid(g, 0), (std::vector<size_t>{0, 1}));
    const uint32_t* storage = g.items.data();

    units[0].pos = Position{700.0f, 10.0f};  // moves to cell (35, 0)
    g.rebuild(units);
    EXPECT_EQ(cell_of_grid(g, 0), (std::vector<size_t>{1}));
    EXPECT_EQ(cell_of_grid(g, 35), (std::vector<size_t>{0}));
    // The moved unit 0 is now scanned first, so cell 35 heads the occupied list ahead of cell 0.
    EXPECT_EQ(g.occupied, (std::vector<size_t>{35, 0, 25 + 25 * 127}));
    // The items vector keeps the same length, so the resize in the refill leaves its buffer in
    // place.
    EXPECT_EQ(g.items.data(), storage);  // refilled in place, not reallocated

    // A refill from unchanged positions must give the same arrays, because the counting sort is
    // deterministic.
    const SpatialGrid before = g;
    g.rebuild(units);
    EXPECT_EQ(g.cell_start, before.cell_start);
    EXPECT_EQ(g.items, before.items);
    EXPECT_EQ(g.occupied, before.occupied);

    // With an empty list, every start is 0, so each cell is empty even for a query that covers the
    // whole map.
    g.rebuild(std::vector<Unit>{});
    EXPECT_TRUE(g.occupied.empty());
    for (size_t c = 0; c < g.cell_count(); ++c) EXPECT_TRUE(g.cell(c).empty());
    EXPECT_TRUE(collect(g.query_radius(1250.0f, 1250.0f, 5000.0f)).empty());
}

// A crowd in a few cells and a scatter elsewhere: every cell holds exactly its entities, in list
// order, and a query over the whole map yields them row by row.
TEST(SpatialGrid, CellsHoldTheirEntitiesInListOrder) {
    // The grid is 22 x 22 cells. Every third unit sits at (5, 395) in cell (0, 19), which gives
    // 100 units in one cell. The rest are scattered by the modular formulas.
    SpatialGrid g = SpatialGrid::new_for_world(400.0f, 400.0f, UNIT_GRID_INV_CELL_SIZE);
    std::vector<Unit> units;
    for (int i = 0; i < 300; ++i) {
        const float x = i % 3 == 0 ? 5.0f : static_cast<float>((i * 37) % 400);
        const float y = i % 3 == 0 ? 395.0f : static_cast<float>((i * 91) % 400);
        units.push_back(square_at(x, y));
    }
    g.rebuild(units);
    // The expected buckets come from cell_of itself. This checks bucketing and order, not the
    // filing rule.
    std::vector<std::vector<size_t>> want(g.cell_count());
    for (size_t i = 0; i < units.size(); ++i) want[g.cell_of(units[i].pos.x, units[i].pos.y)].push_back(i);
    std::vector<size_t> all;
    for (size_t c = 0; c < g.cell_count(); ++c) {
        EXPECT_EQ(cell_of_grid(g, c), want[c]) << "cell " << c;
        all.insert(all.end(), want[c].begin(), want[c].end());
    }
    // The bounds -200 and 600 clamp to columns and rows 0..21. Since cell index is cx + cy * cols,
    // a row-by-row walk equals the cells in index order.
    EXPECT_EQ(collect(g.query_radius(200.0f, 200.0f, 400.0f)), all);
}

// On the 14 x 14 grid, 199 * 0.005 = 0.995 stays in cell 0 while 200 lands exactly on the border
// and goes to cell 1. 2500 * 0.005 = 12.5 gives cell (12, 12).
TEST(SpatialGrid, BuildingsUse200UnitCells) {
    SpatialGrid g = SpatialGrid::new_for_world(2500.0f, 2500.0f, BUILDING_GRID_INV_CELL_SIZE);
    std::vector<Building> buildings(3);
    buildings[0].pos = Position{199.0f, 0.0f};
    buildings[1].pos = Position{200.0f, 0.0f};
    buildings[2].pos = Position{2500.0f, 2500.0f};
    g.rebuild_from(buildings);
    EXPECT_EQ(cell_of_grid(g, 0), (std::vector<size_t>{0}));
    EXPECT_EQ(cell_of_grid(g, 1), (std::vector<size_t>{1}));
    EXPECT_EQ(cell_of_grid(g, 12 + 12 * 14), (std::vector<size_t>{2}));
    // x spans 90..210, which is columns 0..1. y spans -10..110, and both ends fall in row 0, so
    // only cells 0 and 1 are walked.
    EXPECT_EQ(collect(g.query_radius(150.0f, 50.0f, 60.0f)), (std::vector<size_t>{0, 1}));
}

}  // namespace
}  // namespace quill
