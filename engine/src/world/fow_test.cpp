// Tests of fog of war: sight discs, line of sight over Mountains, eyes merged per bucket.
#include "world/fow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "world/test_maps.h"

namespace quill {
namespace {

using test::ascii_map;
using test::open_map;

Unit unit(UnitType type, PlayerId owner, float x, float y) {
    return make_unit(1, type, owner, Position{x, y}, 100, 0.0f);
}

Building building(BuildingKind kind, PlayerId owner, float x, float y) {
    Building b;
    b.kind = kind;
    b.owner = owner;
    b.pos = Position{x, y};
    b.hp = 1500;
    return b;
}

size_t visible_count(const std::vector<uint8_t>& grid) { return std::accumulate(grid.begin(), grid.end(), size_t{0}); }

// The grid one eye alone marks on the map.
std::vector<uint8_t> disc(const GameMap& map, Position eye, float radius) {
    std::vector<uint8_t> grid(map.cols * map.rows, 0);
    fow_mark_visible(grid, map.tiles, map.cols, map.rows, eye, radius, map.cell_size);
    return grid;
}

TEST(FogOfWar, DiscSizes) {
    const GameMap map = open_map(40, 40);
    const struct {
        const char* name;
        Position eye;
        float radius;
        size_t want;
    } cases[] = {
        {"Square at a cell centre: 8 cells each way", {410, 410}, 160.0f, 197},
        {"just short of the ring loses (8, 0) and its turns", {410, 410}, 159.99f, 193},
        {"radius 0 at a cell centre: the eye cell", {410, 410}, 0.0f, 1},
        {"radius 0 off the centre: nothing", {411, 410}, 0.0f, 0},
        {"corner of the map: a quarter disc", {10, 10}, 160.0f, 58},
        {"eye left of the map sees in", {-30, 410}, 160.0f, 75},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(visible_count(disc(map, c.eye, c.radius)), c.want);
    }
}

TEST(FogOfWar, LoneSquareSees197Cells) {
    const GameMap map = open_map(40, 40);
    FogBucketCache cache;
    const auto grid = compute_fow_for_player({unit(UnitType::Square, 3, 410, 410)}, {}, map, 1.0f, 3, cache);
    EXPECT_EQ(grid.size(), 1600u);
    EXPECT_EQ(visible_count(grid), 197u);
    EXPECT_EQ(grid[20 * 40 + 12], 1);  // 8 cells left
    EXPECT_EQ(grid[20 * 40 + 11], 0);
    EXPECT_EQ(grid[26 * 40 + 26], 0);  // (6, 6) away: 72 > 64
    EXPECT_EQ(grid[26 * 40 + 25], 1);  // (5, 6): 61
}

TEST(FogOfWar, MountainsBlockWhatLiesBehind) {
    const GameMap map = ascii_map({
        ".........",
        ".........",
        ".........",
        ".........",
        "..H.R.#..",
        ".........",
        ".........",
        ".........",
        ".........",
    });
    // Eye at the centre of cell (2, 4), 5 cells of sight; HighGround and Ramp block nothing.
    const auto grid = disc(map, Position{50, 90}, 100.0f);
    const struct {
        int col, row;
        uint8_t want;
    } cases[] = {
        {2, 4, 1}, {4, 4, 1}, {5, 4, 1},
        {6, 4, 1},  // the Mountain itself
        {7, 4, 0},  // behind it, 100 away: inside the disc but blocked
        {7, 3, 0},  // outside the disc (about 102)
        {6, 3, 1}, {6, 5, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "(" << c.col << ", " << c.row << ")");
        EXPECT_EQ(grid[static_cast<size_t>(c.row * 9 + c.col)], c.want);
    }
    // 81 cells within 5, less 17 left of the map and 2 above and below it, less the blocked one.
    EXPECT_EQ(visible_count(grid), 61u);
}

TEST(FogOfWar, LineOfSightFollowsTheCellLine) {
    GameMap map = open_map(21, 21);
    map.tiles[10][12] = Terrain::Mountain;  // two cells right of the eye's cell (10, 10)
    const auto grid = disc(map, Position{210, 210}, 200.0f);
    const struct {
        int col, row;
        uint8_t want;
    } cases[] = {
        {12, 10, 1},  // the Mountain itself is seen
        {13, 10, 0}, {18, 10, 0},
        {14, 11, 0},  // line (11, 10), (12, 10): blocked
        {14, 9, 0},
        {13, 11, 1},  // line (11, 10), (12, 11): passes below
        {11, 10, 1},
        {20, 10, 0},  // outside the disc anyway
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "(" << c.col << ", " << c.row << ")");
        EXPECT_EQ(grid[static_cast<size_t>(c.row * 21 + c.col)], c.want);
    }
}

TEST(FogOfWar, EyeOnAMountainStillSeesOut) {
    GameMap map = open_map(40, 40);
    map.tiles[20][20] = Terrain::Mountain;
    EXPECT_EQ(visible_count(disc(map, Position{410, 410}, 160.0f)), 197u);
}

TEST(FogOfWar, MarkingKeepsVisibleCells) {
    GameMap map = open_map(10, 1);
    map.tiles[0][3] = Terrain::Mountain;
    std::vector<uint8_t> grid(10, 0);
    grid[9] = 1;
    fow_mark_visible(grid, map.tiles, map.cols, map.rows, Position{10, 10}, 200.0f, 20.0f);
    EXPECT_EQ(grid, (std::vector<uint8_t>{1, 1, 1, 1, 0, 0, 0, 0, 0, 1}));
}

TEST(FogOfWar, OnlyTheSeatCounts) {
    const GameMap map = open_map(40, 40);
    FogBucketCache cache;
    const std::vector<Unit> units = {unit(UnitType::Triangle, 1, 410, 410)};
    const std::vector<Building> buildings = {building(BuildingKind::Squarracks, 1, 100, 100)};
    EXPECT_EQ(visible_count(compute_fow_for_player(units, buildings, map, 1.0f, 0, cache)), 0u);
    EXPECT_EQ(visible_count(compute_fow_for_player({}, {}, map, 1.0f, 1, cache)), 0u);
    auto dead = units;
    dead[0].hp = -5;  // hit points are not looked at
    EXPECT_EQ(compute_fow_for_player(dead, {}, map, 1.0f, 1, cache), disc(map, Position{410, 410}, 200.0f));
}

TEST(FogOfWar, OneEyePerBucket) {
    const GameMap map = open_map(60, 60);
    const Unit first = unit(UnitType::Square, 0, 401, 410);
    const Unit second = unit(UnitType::Square, 0, 431, 410);  // same bucket (10, 10), 30 units right
    const Unit triangle = unit(UnitType::Triangle, 0, 420, 430);
    const Unit circle = unit(UnitType::Circle, 0, 405, 405);
    const struct {
        const char* name;
        std::vector<Unit> units;
        Position eye;
        float radius;
    } cases[] = {
        {"two Squares: the first one's disc", {first, second}, first.pos, 160.0f},
        {"a Circle first: the larger Square replaces it", {circle, first}, first.pos, 160.0f},
        {"a Triangle joins: its disc", {first, second, triangle}, triangle.pos, 200.0f},
        {"a Triangle first stays", {triangle, first}, triangle.pos, 200.0f},
    };
    FogBucketCache cache;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto grid = compute_fow_for_player(c.units, {}, map, 1.0f, 0, cache);
        EXPECT_EQ(grid, disc(map, c.eye, c.radius));
    }
    // Two buckets: both eyes.
    auto grid = compute_fow_for_player({first, unit(UnitType::Square, 0, 441, 410)}, {}, map, 1.0f, 0, cache);
    auto want = disc(map, first.pos, 160.0f);
    fow_mark_visible(want, map.tiles, map.cols, map.rows, Position{441, 410}, 160.0f, 20.0f);
    EXPECT_EQ(grid, want);
}

TEST(FogOfWar, VisionMultiplierScalesUnitsNotBuildings) {
    const GameMap map = open_map(60, 60);
    FogBucketCache cache;
    const auto units_only = compute_fow_for_player({unit(UnitType::Square, 2, 410, 410)}, {}, map, 1.3f, 2, cache);
    EXPECT_EQ(units_only, disc(map, Position{410, 410}, 160.0f * 1.3f));

    const std::vector<Building> buildings = {building(BuildingKind::ArrowTower, 2, 300, 300),
                                             building(BuildingKind::Hematite, 2, 900, 900)};
    auto want = disc(map, Position{300, 300}, 200.0f);
    fow_mark_visible(want, map.tiles, map.cols, map.rows, Position{900, 900}, 140.0f, 20.0f);
    EXPECT_EQ(compute_fow_for_player({}, buildings, map, 1.3f, 2, cache), want);
}

TEST(FogOfWar, SeatGridIsTheUnionOfItsEyesOnRuggedGround) {
    // Mountains scattered in every direction from every eye, so each line shape is exercised.
    GameMap map = open_map(50, 45);
    for (size_t y = 0; y < map.rows; ++y)
        for (size_t x = 0; x < map.cols; ++x)
            if ((x * 7 + y * 13) % 11 == 0 || (x + 2 * y) % 17 == 3) map.tiles[y][x] = Terrain::Mountain;
    std::vector<Unit> units;
    std::vector<Position> eyes;
    for (int i = 0; i < 30; ++i) {
        const Position p{static_cast<float>((i * 337) % 1000) + 0.25f, static_cast<float>((i * 211) % 900) + 0.75f};
        const bool fresh_bucket = std::none_of(eyes.begin(), eyes.end(), [&](Position e) {
            return static_cast<int>(e.x / 40.0f) == static_cast<int>(p.x / 40.0f) &&
                   static_cast<int>(e.y / 40.0f) == static_cast<int>(p.y / 40.0f);
        });
        if (!fresh_bucket) continue;
        units.push_back(unit(UnitType::Triangle, 4, p.x, p.y));
        eyes.push_back(p);
    }
    units.push_back(unit(UnitType::Triangle, 4, -35.0f, 400.0f));  // an eye left of the grid
    eyes.push_back(Position{-35.0f, 400.0f});
    const std::vector<Building> buildings = {building(BuildingKind::Circhery, 4, 985.0f, 885.0f)};

    std::vector<uint8_t> want(map.cols * map.rows, 0);
    for (const Position& e : eyes) fow_mark_visible(want, map.tiles, map.cols, map.rows, e, 200.0f * 1.5f, 20.0f);
    fow_mark_visible(want, map.tiles, map.cols, map.rows, buildings[0].pos, 140.0f, 20.0f);
    FogBucketCache cache;
    EXPECT_EQ(compute_fow_for_player(units, buildings, map, 1.5f, 4, cache), want);
    EXPECT_EQ(compute_fow_for_player(units, buildings, map, 1.5f, 4, cache), want);  // warm cache
    EXPECT_GT(visible_count(want), 0u);
    EXPECT_LT(visible_count(want), map.cols * map.rows);
}

TEST(FogOfWar, UnitsBeyondTheMapEdge) {
    const GameMap map = open_map(20, 20);
    FogBucketCache cache;
    // Buckets left of and beyond the map still get their eyes; cells outside are never marked.
    const std::vector<Unit> units = {unit(UnitType::Square, 0, -70, 200), unit(UnitType::Square, 0, 900, 200),
                                     unit(UnitType::Square, 0, -75, 210)};
    auto want = disc(map, Position{-70, 200}, 160.0f);
    fow_mark_visible(want, map.tiles, map.cols, map.rows, Position{900, 200}, 160.0f, 20.0f);
    const auto grid = compute_fow_for_player(units, {}, map, 1.0f, 0, cache);
    EXPECT_EQ(grid, want);
    EXPECT_GT(visible_count(grid), 0u);
    EXPECT_EQ(cache.buckets.size(), 2u);  // (-75, 210) shares bucket (-1, 5) with (-70, 200)
}

}  // namespace
}  // namespace quill
