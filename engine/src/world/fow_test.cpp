// Tests of fog of war: sight discs, line of sight over Mountains, eyes merged per bucket.
#include "world/fow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <numeric>
#include <utility>
#include <vector>

#include "core/f32.h"
#include "world/test_maps.h"

namespace quill {
namespace {

using test::ascii_map;
using test::open_map;

// Every unit made here gets the same first argument and the same two trailing values, so test
// units differ only in type, owner and position.
Unit placed_unit(UnitType type, PlayerId owner, float x, float y) {
    return make_unit(1, type, owner, Position{x, y}, 100, 0.0f);
}

// The fixed 1500 hit points play no part here, since fog of war does not look at hit points.
Building placed_building(BuildingKind kind, PlayerId owner, float x, float y) {
    Building b;
    b.kind = kind;
    b.owner = owner;
    b.pos = Position{x, y};
    b.hp = 1500;
    return b;
}

// Summing the bytes counts visible cells because every marked cell holds exactly 1.
size_t visible_count(const std::vector<uint8_t>& grid) { return std::accumulate(grid.begin(), grid.end(), size_t{0}); }

// The grid one eye alone marks on the map.
std::vector<uint8_t> disc(const GameMap& map, Position eye, float radius) {
    // A zeroed grid of the map's size, so the result holds only what this one eye marks.
    std::vector<uint8_t> grid(map.cols * map.rows, 0);
    fow_mark_visible(grid, map.tiles, map.cols, map.rows, eye, radius, map.cell_size);
    return grid;
}

// With 20-unit cells and the eye at the centre of cell (20, 20), radius 160 is 8 cells, so a cell
// is seen when dx² + dy² <= 64, which gives 197 cells. In the corner, with the eye at the centre
// of cell (0, 0), only dx, dy >= 0 remain: 9 + 8 + 8 + 8 + 7 + 7 + 6 + 4 + 1 = 58 for dx = 0 to 8.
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
    // For the eye at x = -30, column c's centre lies 20c + 40 away, so in cell units the rule is
    // (c + 2)² + dy² <= 64 with c >= 0, giving 15 + 15 + 13 + 13 + 11 + 7 + 1 = 75.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(visible_count(disc(map, c.eye, c.radius)), c.want);
    }
}

TEST(FogOfWar, LoneSquareSees197Cells) {
    const GameMap map = open_map(40, 40);
    FogBucketCache cache;
    // A lone Square of seat 3 gives one eye at its own position with radius 160, the same disc
    // that DiscSizes counts.
    const auto grid = compute_fow_for_player({placed_unit(UnitType::Square, 3, 410, 410)}, {}, map, 1.0f, 3, cache);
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
    // The eye and the Mountain at column 6 share row 4, so only the cell straight behind it at
    // column 7 has the Mountain strictly between.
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
        // Row-major index over 9 columns.
        EXPECT_EQ(grid[static_cast<size_t>(c.row * 9 + c.col)], c.want);
    }
    // 81 cells within 5, less 17 left of the map and 2 above and below it, less the blocked one.
    EXPECT_EQ(visible_count(grid), 61u);
}

TEST(FogOfWar, LineOfSightFollowsTheCellLine) {
    GameMap map = open_map(21, 21);
    map.tiles[10][12] = Terrain::Mountain;  // two cells right of the eye's cell (10, 10)
    // The eye is at the centre of cell (10, 10) with radius 200, which is 10 cells. For offset (4,
    // 1), err starts at 3 and the row steps only once 2 err < 4, first on the third step, so the
    // second step lands on the Mountain at (12, 10). For offset (3, 1), err starts at 2 and the
    // second step already moves the row, onto (12, 11).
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
    // The eye's own cell never lies between the eye and a target, so a Mountain under the eye
    // hides nothing and the count equals the open map's 197.
    EXPECT_EQ(visible_count(disc(map, Position{410, 410}, 160.0f)), 197u);
}

TEST(FogOfWar, MarkingKeepsVisibleCells) {
    GameMap map = open_map(10, 1);
    map.tiles[0][3] = Terrain::Mountain;
    std::vector<uint8_t> grid(10, 0);
    grid[9] = 1;
    // One row of ten 20-unit cells, with the eye at the centre of cell 0 and a radius of 10 cells.
    // Cells 0 to 3 are seen (3 is the Mountain) and 4 to 8 lie behind it. Cell 9 lies behind it
    // too but keeps its preset 1.
    fow_mark_visible(grid, map.tiles, map.cols, map.rows, Position{10, 10}, 200.0f, 20.0f);
    EXPECT_EQ(grid, (std::vector<uint8_t>{1, 1, 1, 1, 0, 0, 0, 0, 0, 1}));
}

TEST(FogOfWar, OnlyTheSeatCounts) {
    const GameMap map = open_map(40, 40);
    FogBucketCache cache;
    const std::vector<Unit> units = {placed_unit(UnitType::Triangle, 1, 410, 410)};
    const std::vector<Building> buildings = {placed_building(BuildingKind::Squarracks, 1, 100, 100)};
    // The only unit and building belong to seat 1, so seat 0's grid is empty; seat 1 with no units
    // or buildings likewise sees nothing.
    EXPECT_EQ(visible_count(compute_fow_for_player(units, buildings, map, 1.0f, 0, cache)), 0u);
    EXPECT_EQ(visible_count(compute_fow_for_player({}, {}, map, 1.0f, 1, cache)), 0u);
    auto dead = units;
    dead[0].hp = -5;  // hit points are not looked at
    // With negative hit points the Triangle still gives its full radius-200 disc.
    EXPECT_EQ(compute_fow_for_player(dead, {}, map, 1.0f, 1, cache), disc(map, Position{410, 410}, 200.0f));
}

TEST(FogOfWar, OneEyePerBucket) {
    const GameMap map = open_map(60, 60);
    const Unit first = placed_unit(UnitType::Square, 0, 401, 410);
    // Buckets are coordinate / 40 truncated: 401, 405, 420 and 431 give column 10, and 405, 410
    // and 430 give row 10, so all four units here share bucket (10, 10).
    const Unit second = placed_unit(UnitType::Square, 0, 431, 410);  // same bucket (10, 10), 30 units right
    const Unit triangle = placed_unit(UnitType::Triangle, 0, 420, 430);
    const Unit circle = placed_unit(UnitType::Circle, 0, 405, 405);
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
    // One cache serves every case; each result must still be that case's own eye alone.
    FogBucketCache cache;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto grid = compute_fow_for_player(c.units, {}, map, 1.0f, 0, cache);
        // Only a strictly larger radius replaces the eye, and the eye moves to the new unit's
        // position; ties keep the earlier unit.
        EXPECT_EQ(grid, disc(map, c.eye, c.radius));
    }
    // Two buckets: both eyes.
    auto grid = compute_fow_for_player({first, placed_unit(UnitType::Square, 0, 441, 410)}, {}, map, 1.0f, 0, cache);
    // 441 / 40 truncates to column 11, so this second Square opens its own bucket and both discs
    // are marked.
    auto want = disc(map, first.pos, 160.0f);
    fow_mark_visible(want, map.tiles, map.cols, map.rows, Position{441, 410}, 160.0f, 20.0f);
    EXPECT_EQ(grid, want);
}

TEST(FogOfWar, VisionMultiplierScalesUnitsNotBuildings) {
    const GameMap map = open_map(60, 60);
    FogBucketCache cache;
    const auto units_only =
        compute_fow_for_player({placed_unit(UnitType::Square, 2, 410, 410)}, {}, map, 1.3f, 2, cache);
    // The unit's radius scales to 160 x 1.3 = 208.
    EXPECT_EQ(units_only, disc(map, Position{410, 410}, 160.0f * 1.3f));

    const std::vector<Building> buildings = {placed_building(BuildingKind::ArrowTower, 2, 300, 300),
                                             placed_building(BuildingKind::Hematite, 2, 900, 900)};
    // Buildings ignore the multiplier: the ArrowTower sees 200 and the Hematite 140.
    auto want = disc(map, Position{300, 300}, 200.0f);
    fow_mark_visible(want, map.tiles, map.cols, map.rows, Position{900, 900}, 140.0f, 20.0f);
    EXPECT_EQ(compute_fow_for_player({}, buildings, map, 1.3f, 2, cache), want);
}

TEST(FogOfWar, SeatGridIsTheUnionOfItsEyesOnRuggedGround) {
    // Mountains scattered in every direction from every eye, so each line shape is exercised.
    GameMap map = open_map(50, 45);
    // Two arithmetic patterns scatter Mountains over the 50 x 45 grid, which is 1000 x 900 world
    // units.
    for (size_t y = 0; y < map.rows; ++y)
        for (size_t x = 0; x < map.cols; ++x)
            if ((x * 7 + y * 13) % 11 == 0 || (x + 2 * y) % 17 == 3) map.tiles[y][x] = Terrain::Mountain;
    std::vector<Unit> units;
    std::vector<Position> eyes;
    for (int i = 0; i < 30; ++i) {
        // The .25 and .75 offsets keep eyes off cell borders and centres, and the moduli 1000 and
        // 900 keep them on the map.
        const Position p{static_cast<float>((i * 337) % 1000) + 0.25f, static_cast<float>((i * 211) % 900) + 0.75f};
        // A unit is kept only if no earlier one shares its 40-unit bucket. All Triangles have one
        // radius, so a second unit in a bucket would be dropped by the merge and the per-eye union
        // below would no longer match.
        const bool fresh_bucket = std::none_of(eyes.begin(), eyes.end(), [&](Position e) {
            return static_cast<int>(e.x / 40.0f) == static_cast<int>(p.x / 40.0f) &&
                   static_cast<int>(e.y / 40.0f) == static_cast<int>(p.y / 40.0f);
        });
        if (!fresh_bucket) continue;
        units.push_back(placed_unit(UnitType::Triangle, 4, p.x, p.y));
        eyes.push_back(p);
    }
    // Added past the bucket check; this eye lies 35 units left of column 0 and still sees in.
    units.push_back(placed_unit(UnitType::Triangle, 4, -35.0f, 400.0f));  // an eye left of the grid
    eyes.push_back(Position{-35.0f, 400.0f});
    const std::vector<Building> buildings = {placed_building(BuildingKind::Circhery, 4, 985.0f, 885.0f)};

    std::vector<uint8_t> want(map.cols * map.rows, 0);
    // The expected grid is every eye's full Triangle disc of 200 x 1.5 = 300, then the Circhery's
    // unscaled 140.
    for (const Position& e : eyes) fow_mark_visible(want, map.tiles, map.cols, map.rows, e, 200.0f * 1.5f, 20.0f);
    fow_mark_visible(want, map.tiles, map.cols, map.rows, buildings[0].pos, 140.0f, 20.0f);
    FogBucketCache cache;
    EXPECT_EQ(compute_fow_for_player(units, buildings, map, 1.5f, 4, cache), want);
    // The second call reuses the warmed cache and must give the same grid.
    EXPECT_EQ(compute_fow_for_player(units, buildings, map, 1.5f, 4, cache), want);  // warm cache
    // A grid that is neither empty nor full keeps the equality checks meaningful.
    EXPECT_GT(visible_count(want), 0u);
    EXPECT_LT(visible_count(want), map.cols * map.rows);
}

TEST(FogOfWar, UnitsBeyondTheMapEdge) {
    const GameMap map = open_map(20, 20);
    FogBucketCache cache;
    // Buckets left of and beyond the map still get their eyes; cells outside are never marked.
    const std::vector<Unit> units = {placed_unit(UnitType::Square, 0, -70, 200),
                                     placed_unit(UnitType::Square, 0, 900, 200),
                                     placed_unit(UnitType::Square, 0, -75, 210)};
    // -70 / 40 and -75 / 40 both truncate to -1, and 200 / 40 and 210 / 40 both truncate to 5. So
    // the third Square joins the first's bucket and, with an equal radius, leaves the first's eye
    // in place.
    auto want = disc(map, Position{-70, 200}, 160.0f);
    // x = 900 is 500 units past the 400-unit-wide map, beyond a 160 radius, so this eye marks no
    // cell but still gets its own bucket.
    fow_mark_visible(want, map.tiles, map.cols, map.rows, Position{900, 200}, 160.0f, 20.0f);
    const auto grid = compute_fow_for_player(units, {}, map, 1.0f, 0, cache);
    EXPECT_EQ(grid, want);
    EXPECT_GT(visible_count(grid), 0u);
    EXPECT_EQ(cache.buckets.size(), 2u);  // (-75, 210) shares bucket (-1, 5) with (-70, 200)
}

// The rule cell by cell, without bucket indexes, run trimming or precomputed sight lines.
std::vector<uint8_t> mark_cell_by_cell(std::vector<uint8_t> grid, const GameMap& map, Position eye, float r) {
    const float c = map.cell_size;
    // The eye's cell comes from truncation toward zero with saturation, as in cell_of.
    const int64_t ec = sat_cast<int32_t>(eye.x / c), er = sat_cast<int32_t>(eye.y / c);
    // The square reaches ceil(r / c) cells each way; for r = 208 and c = 20 that is 11.
    const int64_t reach = sat_cast<int32_t>(std::ceil(r / c));
    const int64_t cols = static_cast<int64_t>(map.cols), rows = static_cast<int64_t>(map.rows);
    for (int64_t dy = -reach; dy <= reach; ++dy) {
        const int64_t row = er + dy;
        // Rows past the grid are skipped here; negative rows and out-of-range columns fail the
        // check below.
        if (row >= rows) continue;
        for (int64_t dx = -reach; dx <= reach; ++dx) {
            const int64_t col = ec + dx;
            // Cells already 1 are skipped, which keeps preset marks and avoids walking their line
            // again.
            if (col < 0 || row < 0 || col >= cols || grid[row * cols + col]) continue;
            const float fx = (static_cast<float>(col) + 0.5f) * c - eye.x;
            const float fy = (static_cast<float>(row) + 0.5f) * c - eye.y;
            // The rim is inclusive, so a centre exactly r away is seen; the negated test also
            // treats a NaN distance as outside.
            if (!(fx * fx + fy * fy <= r * r)) continue;
            // The eye's own cell needs no line, so a Mountain under the eye blocks nothing.
            if (dx == 0 && dy == 0) {
                grid[row * cols + col] = 1;
                continue;
            }
            const int64_t adx = std::llabs(dx), ady = std::llabs(dy);
            const int64_t sx = col > ec ? 1 : -1, sy = row > er ? 1 : -1;
            // Bresenham walk from the eye's cell: err = adx - ady decides at each step whether x,
            // y or both advance, so every step moves to one of the eight neighbours.
            int64_t err = adx - ady, x = ec, y = er;
            for (;;) {
                const int64_t e2 = 2 * err;
                if (e2 > -ady) {
                    err -= ady;
                    x += sx;
                }
                if (e2 < adx) {
                    err += adx;
                    y += sy;
                }
                // Reaching the target before any Mountain means it is seen, even when the target
                // itself is a Mountain.
                if (x == col && y == row) {
                    grid[row * cols + col] = 1;
                    break;
                }
                // Only a Mountain strictly between blocks; path cells outside the grid, crossed
                // when the eye lies off the map, block nothing.
                if (x >= 0 && y >= 0 && x < cols && y < rows && map.tiles[y][x] == Terrain::Mountain) break;
            }
        }
    }
    return grid;
}

std::vector<uint8_t> fow_cell_by_cell(const std::vector<Unit>& units, const std::vector<Building>& buildings,
                                      const GameMap& map, float vision_mult, PlayerId seat) {
    // Keyed by bucket (column, row); the value is the current eye position and its radius.
    std::map<std::pair<int32_t, int32_t>, std::pair<Position, float>> buckets;
    for (const Unit& u : units) {
        if (u.owner != seat) continue;
        const float r = unit_stats(u.unit_type).vision_radius * vision_mult;
        const auto key = std::make_pair(sat_cast<int32_t>(u.pos.x / 40.0f), sat_cast<int32_t>(u.pos.y / 40.0f));
        // A new bucket starts at the unit's position with radius 0, so the first positive radius
        // replaces it. With vision_mult 0 every radius is 0, and the first unit's position stays
        // as the eye.
        auto it = buckets.try_emplace(key, u.pos, 0.0f).first;
        // Strictly larger only: ties keep the earlier unit's eye.
        if (r > it->second.second) it->second = {u.pos, r};
    }
    std::vector<uint8_t> grid(map.cols * map.rows, 0);
    // std::map visits buckets in key order rather than first use; marking is a union, so the order
    // does not change the grid.
    for (const auto& [key, eye] : buckets) grid = mark_cell_by_cell(grid, map, eye.first, eye.second);
    for (const Building& b : buildings)
        if (b.owner == seat)
            grid = mark_cell_by_cell(grid, map, b.pos, b.kind == BuildingKind::ArrowTower ? 200.0f : 140.0f);
    return grid;
}

// The bucket index, the per-row run trimming and the sight-line tables are shortcuts: on random
// ground, eyes inside and outside the map and radii beyond the tables they change nothing.
TEST(FogOfWar, ShortcutsGiveTheCellByCellResult) {
    // A fixed seed makes a failing trial repeat.
    test::TestRng rng{11};
    FogBucketCache cache;
    const UnitType types[] = {UnitType::Square, UnitType::Circle, UnitType::Triangle, UnitType::Catapult};
    // 0 shrinks every unit disc to a point, and 2.9 gives a Triangle a radius of 580.
    const float mults[] = {1.0f, 1.3f, 0.15f, 2.9f, 0.0f, 1.1f};
    for (int trial = 0; trial < 200; ++trial) {
        SCOPED_TRACE(trial);
        const GameMap map = test::random_map(rng, 1 + rng.below(50), 1 + rng.below(50), rng.below(40), 0);
        std::vector<Unit> units;
        for (uint32_t i = 0, n = rng.below(25); i < n; ++i) {
            // Units are placed from -10% to 110% of the map size, so some fall outside it.
            const Position p{(rng.unit() * 1.2f - 0.1f) * map.width, (rng.unit() * 1.2f - 0.1f) * map.height};
            // Owner is 0 or 1, so about half the units belong to another seat and must be ignored.
            units.push_back(placed_unit(types[rng.below(4)], static_cast<PlayerId>(rng.below(2)), p.x, p.y));
        }
        std::vector<Building> buildings;
        for (int i = 0; i < 3; ++i)
            buildings.push_back(placed_building(rng.below(2) ? BuildingKind::ArrowTower : BuildingKind::Squarracks,
                                         static_cast<PlayerId>(rng.below(2)), rng.unit() * map.width,
                                         rng.unit() * map.height));
        const float mult = mults[rng.below(6)];
        // ASSERT ends the test at the first differing trial, and SCOPED_TRACE reports its number.
        ASSERT_EQ(compute_fow_for_player(units, buildings, map, mult, 0, cache),
                  fow_cell_by_cell(units, buildings, map, mult, 0));

        Position eye{(rng.unit() * 1.4f - 0.2f) * map.width, (rng.unit() * 1.4f - 0.2f) * map.height};
        float r = rng.unit() * 500.0f;
        if (rng.below(2) == 0) {  // a cell centre and a whole number of cells: centres right on the rim
            // These are the centres of cells -5 to 54 each way, with radii from 0 to 380 in steps
            // of 20.
            eye = Position{(static_cast<float>(rng.below(60)) - 5.0f + 0.5f) * 20.0f,
                           (static_cast<float>(rng.below(60)) - 5.0f + 0.5f) * 20.0f};
            r = static_cast<float>(rng.below(20)) * 20.0f;
        }
        std::vector<uint8_t> got(map.cols * map.rows, 0);
        // Every seventh cell starts visible.
        for (size_t i = 0; i < got.size(); i += 7) got[i] = 1;  // cells already visible stay so
        // The reference takes a copy of got before fow_mark_visible changes it, so both start from
        // the same preset grid.
        const std::vector<uint8_t> want = mark_cell_by_cell(got, map, eye, r);
        fow_mark_visible(got, map.tiles, map.cols, map.rows, eye, r, map.cell_size);
        ASSERT_EQ(got, want);
    }
}

}  // namespace
}  // namespace quill
