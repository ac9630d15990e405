// Map queries, building obstacles, flood fill and mountain clearing on small hand-drawn maps.
#include "world/map.h"

#include <gtest/gtest.h>

#include <bit>
#include <limits>

#include <string>
#include <vector>

#include "world/test_maps.h"

namespace quill {
namespace {

using test::draw_tiles;
using test::make_tiles;

// '#' marks a reached cell and '.' any other, one string per row.
std::vector<std::string> draw_reach(const CellGrid& reach) {
    std::vector<std::string> art;
    for (const auto& row : reach) {
        std::string line;
        for (bool b : row) line += b ? '#' : '.';
        art.push_back(line);
    }
    return art;
}

// Letters as in make_tiles; 20-unit cells, no building obstacles.
GameMap make_map(const std::vector<std::string>& art) {
    // cell_size keeps its default of 20.
    GameMap map;
    map.tiles = make_tiles(art);
    map.rows = map.tiles.size();
    map.cols = map.tiles.empty() ? 0 : map.tiles[0].size();
    // Sized cols x rows so is_cell_pathable can index it.
    map.building_obstacles.assign(map.cols * map.rows, false);
    map.width = static_cast<float>(map.cols) * 20.0f;
    map.height = static_cast<float>(map.rows) * 20.0f;
    return map;
}

Building building_at(float x, float y) {
    // Only pos matters to rebuild_building_obstacles; the other fields stay value-initialised.
    Building b{};
    b.pos = {x, y};
    return b;
}

std::vector<std::string> draw_obstacles(const GameMap& map) {
    std::vector<std::string> art;
    for (uint64_t y = 0; y < map.rows; ++y) {
        std::string line;
        for (uint64_t x = 0; x < map.cols; ++x) {
            // Row-major index cy * cols + cx, the layout GameMap uses.
            line += map.building_obstacles[y * map.cols + x] ? '#' : '.';
        }
        art.push_back(line);
    }
    return art;
}

TEST(GameMapCells, ColumnTruncatesTowardZeroAndSaturates) {
    // Truncation toward zero sends -19.9 / 20 to column 0 rather than -1, and 2499 / 20 = 124.95
    // to 124; beyond int32 the result saturates.
    const struct { float coord; int32_t want; } cases[] = {
        {0.0f, 0},   {19.999f, 0},  {20.0f, 1},  {-5.0f, 0},  {-19.9f, 0},
        {-20.0f, -1}, {-25.0f, -1}, {2499.0f, 124}, {1e12f, INT32_MAX}, {-1e12f, INT32_MIN},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hexfloat << c.coord);
        EXPECT_EQ(cell_of(c.coord, 20.0f), c.want);
    }
    // Bit patterns are compared, so 90.0f must come out exactly.
    EXPECT_EQ(std::bit_cast<uint32_t>(cell_center(4, 20.0f)), std::bit_cast<uint32_t>(90.0f));
}

TEST(GameMapQueries, HighGroundLooksAtTheTruncatedCell) {
    const GameMap map = make_map({
        "hr.",
        "..h",
    });
    // 'h' cells lie at (0, 0) and (2, 1), and the Ramp at (1, 0).
    const struct { float x, y; bool want; } cases[] = {
        {-5.0f, 10.0f, true},    // quotient -0.25 truncates to column 0
        {-25.0f, 10.0f, false},  // column -1 is outside
        {10.0f, -5.0f, true},
        {30.0f, 10.0f, false},   // a ramp is not high ground
        {50.0f, 30.0f, true},
        {50.0f, 10.0f, false},
        {60.0f, 30.0f, false},   // column 3 is outside
        {10.0f, 40.0f, false},   // row 2 is outside
        {std::numeric_limits<float>::quiet_NaN(), 0.0f, true},  // NaN goes to cell 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(map.is_high_ground(c.x, c.y), c.want);
    }
}

TEST(GameMapQueries, PathableNeedsGridNoMountainNoBuilding) {
    GameMap map = make_map({
        "..M",
        "hr.",
    });
    // Blocks cell (2, 1).
    map.building_obstacles[1 * map.cols + 2] = true;
    // INT32_MAX and INT32_MIN show that the signed range check rejects extreme indices.
    const struct { int32_t cx, cy; bool want; } cases[] = {
        {0, 0, true}, {1, 0, true}, {2, 0, false},  // Mountain with no building near
        {0, 1, true}, {1, 1, true}, {2, 1, false},  // blocked by a building
        {-1, 0, false}, {3, 0, false}, {0, 2, false}, {0, -1, false},
        {INT32_MAX, 0, false}, {0, INT32_MIN, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.cx << "," << c.cy);
        EXPECT_EQ(map.is_cell_pathable(c.cx, c.cy), c.want);
    }
}

TEST(GameMapObstacles, BlocksCellsWhoseCentreIsWithin25) {
    // On an 8 x 8 grid of 20-unit cells, a building at (100, 100) has its four nearest centres
    // sqrt(200) ≈ 14.1 away, with every other centre at least 30 away in one axis, hence the 2 x 2
    // block. At (-5, 10), cell (0, 0)'s centre is 15 away and cell (1, 0)'s is 35 away.
    const struct {
        const char* name;
        std::vector<Building> buildings;
        std::vector<std::string> want;
    } cases[] = {
        {"between four centres", {building_at(100.0f, 100.0f)},
         {"........", "........", "........", "........",
          "....##..", "....##..", "........", "........"}},
        {"on a cell centre: edge neighbours at 20, not diagonals at 28.3",
         {building_at(110.0f, 110.0f)},
         {"........", "........", "........", "........",
          ".....#..", "....###.", ".....#..", "........"}},
        {"overlap is the union", {building_at(100.0f, 100.0f), building_at(110.0f, 110.0f)},
         {"........", "........", "........", "........",
          "....##..", "....###.", ".....#..", "........"}},
        {"clipped at the corner", {building_at(0.0f, 0.0f)},
         {"#.......", "........", "........", "........",
          "........", "........", "........", "........"}},
        {"slightly outside the map still blocks inside cells", {building_at(-5.0f, 10.0f)},
         {"#.......", "........", "........", "........",
          "........", "........", "........", "........"}},
        {"far outside blocks nothing", {building_at(-500.0f, 900.0f)},
         {"........", "........", "........", "........",
          "........", "........", "........", "........"}},
        {"empty list clears everything", {},
         {"........", "........", "........", "........",
          "........", "........", "........", "........"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameMap map = make_map(std::vector<std::string>(8, "........"));
        map.building_obstacles.assign(map.cols * map.rows, true);  // rebuild starts from scratch
        map.rebuild_building_obstacles(c.buildings);
        EXPECT_EQ(draw_obstacles(map), c.want);
    }
}

TEST(GameMapFloodFill, ReachesFourConnectedNonMountainCells) {
    const TerrainGrid tiles = make_tiles({
        "..M.h",
        "hMM.r",
        "M..M.",
        ".MM.M",
    });
    // Start cells are given as (column, row).
    const struct {
        const char* name;
        uint64_t sx, sy;
        std::vector<std::string> want;
    } cases[] = {
        {"pocket; diagonal gaps do not connect", 0, 0,
         {"##...", "#....", ".....", "....."}},
        {"hills and ramps are passable", 3, 0,
         {"...##", "...##", "....#", "....."}},
        {"enclosed pocket", 1, 2, {".....", ".....", ".##..", "....."}},
        {"corner pocket", 0, 3, {".....", ".....", ".....", "#...."}},
        {"from a mountain: nothing", 2, 0, {".....", ".....", ".....", "....."}},
        {"from outside: nothing", 5, 0, {".....", ".....", ".....", "....."}},
        {"from far outside: nothing", UINT64_MAX, UINT64_MAX,
         {".....", ".....", ".....", "....."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Columns 5 and rows 4 are passed explicitly to match the art.
        EXPECT_EQ(draw_reach(GameMap::flood_fill(tiles, 5, 4, c.sx, c.sy)), c.want);
    }
}

TEST(GameMapClearMountains, ClearsOnlyMountainsInsideTheSquare) {
    const std::vector<std::string> start = {
        "MMMMM",
        "MhMMM",
        "MMMMM",
        "MMMMM",
        "MMMMM",
    };
    // On the 5 x 5 grid, (5, 5) lies in cell (0, 0), so the square from -1 to 1 is clipped to 0 to
    // 1. (-5, 110) truncates to column 0 and row 5, just below the grid, so only columns 0 and 1
    // of row 4 are cleared.
    const struct {
        const char* name;
        Position pos;
        int32_t radius;
        std::vector<std::string> want;
    } cases[] = {
        {"corner keeps hills", {5.0f, 5.0f}, 1, {"..MMM", ".hMMM", "MMMMM", "MMMMM", "MMMMM"}},
        {"centre radius 1", {50.0f, 50.0f}, 1, {"MMMMM", "Mh..M", "M...M", "M...M", "MMMMM"}},
        {"radius 3 covers the grid", {50.0f, 50.0f}, 3,
         {".....", ".h...", ".....", ".....", "....."}},
        {"radius 0 is the cell itself", {90.0f, 90.0f}, 0,
         {"MMMMM", "MhMMM", "MMMMM", "MMMMM", "MMMM."}},
        {"negative radius clears nothing", {50.0f, 50.0f}, -1, start},
        {"just outside the grid reaches in", {-5.0f, 110.0f}, 1,
         {"MMMMM", "MhMMM", "MMMMM", "MMMMM", "..MMM"}},
        {"huge radius", {50.0f, 50.0f}, INT32_MAX,
         {".....", ".h...", ".....", ".....", "....."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TerrainGrid tiles = make_tiles(start);
        GameMap::clear_mountains_around(tiles, 5, 5, c.pos, c.radius);
        EXPECT_EQ(draw_tiles(tiles), c.want);
    }
}

}  // namespace
}  // namespace quill
