// Tests of pathfinding: flow fields, movement steps, wall push and nearest-cell searches.
#include "world/pathfinding.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "sim/scenario_preset.h"
#include "world/test_maps.h"

namespace quill {
namespace {

using test::ascii_map;
using test::open_map;

::testing::AssertionResult same_bits(Position got, Position want) {
    // Compares the raw bit patterns, so 0.0 and -0.0 differ and a NaN matches only an identical
    // NaN; the movement and push tests demand exact float results, not results within a tolerance.
    if (std::bit_cast<uint32_t>(got.x) == std::bit_cast<uint32_t>(want.x) &&
        std::bit_cast<uint32_t>(got.y) == std::bit_cast<uint32_t>(want.y))
        return ::testing::AssertionSuccess();
    // Hexfloat prints every bit of each coordinate, so a failure shows how the two results differ
    // even when their decimal forms look the same.
    return ::testing::AssertionFailure() << std::hexfloat << "got (" << got.x << ", " << got.y << ") want ("
                                         << want.x << ", " << want.y << ")";
}

// A field whose every cell holds the given direction codes, row by row.
FlowField field_of(const std::vector<std::vector<uint8_t>>& rows) {
    FlowField f;
    // Height is the row count and width is the length of the first row, so at least one row is
    // needed; goal keeps its default {0, 0}, which move_with_flow_field is not asked to read here.
    f.height = static_cast<int32_t>(rows.size());
    f.width = static_cast<int32_t>(rows[0].size());
    for (const auto& r : rows) f.dirs.insert(f.dirs.end(), r.begin(), r.end());
    return f;
}

std::vector<uint8_t> dirs_of(const std::vector<std::vector<uint8_t>>& rows) { return field_of(rows).dirs; }

// A one-letter alias so the expected direction tables line up in columns.
constexpr uint8_t N = DIR_NONE;

// The straight step as stated: P + (T - P) x s / |T - P|, or T when the speed covers it.
Position toward(Position p, Position t, float s) {
    // Distance is taken in float, and the partial step multiplies by s before dividing by d, the
    // order that PartialStepIsBitExact pins down.
    const float d = std::sqrt((t.x - p.x) * (t.x - p.x) + (t.y - p.y) * (t.y - p.y));
    if (s >= d) return t;
    return Position{p.x + (t.x - p.x) * s / d, p.y + (t.y - p.y) * s / d};
}

TEST(DirectionCodes, StepsAndCodesAgree) {
    // The codes run row by row over the 3x3 block with the centre left out: code 0 is (-1, -1),
    // code 3 is (-1, 0), code 4 is (1, 0) and code 7 is (1, 1).
    const CellStep steps[8] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    for (uint8_t code = 0; code < 8; ++code) {
        SCOPED_TRACE(static_cast<int>(code));
        EXPECT_EQ(dir_step(code).dx, steps[code].dx);
        EXPECT_EQ(dir_step(code).dy, steps[code].dy);
        // dir_code must invert dir_step for all eight codes; the flow-field tests rely on this
        // when they read a code as a step.
        EXPECT_EQ(dir_code(steps[code].dx, steps[code].dy), code);
    }
}

TEST(FlowField, OpenGridTiesGoToTheFirstDequeuedNeighbour) {
    const GameMap map = open_map(3, 3);
    PathfindingContext ctx = PathfindingContext::new_sized(3, 3);
    const struct {
        const char* name;
        bool diagonal;
        std::vector<uint8_t> want;
    } cases[] = {
        // Corners are two steps away either way: the up (then down) neighbour was dequeued first.
        {"four neighbours", false, dirs_of({{4, 6, 3}, {4, N, 3}, {4, 1, 3}})},
        {"eight neighbours", true, dirs_of({{7, 6, 5}, {4, N, 3}, {2, 1, 0}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One context serves both cases, so the second search also shows that the first left
        // nothing behind in it.
        const FlowField f = compute_flow_field_ctx(1, 1, map, c.diagonal, ctx);
        EXPECT_EQ(f.dirs, c.want);
        // The goal is copied into the field even though its own cell holds DIR_NONE.
        EXPECT_EQ(f.goal, (GridCell{1, 1}));
        EXPECT_EQ(f.width, 3);
        EXPECT_EQ(f.height, 3);
    }
}

// Each case tests one diagonal move: cell (0, 0) stepping into the goal (1, 1). With a Mountain at
// (1, 0), (0, 0) is reached from (0, 1) and gets code 6, the step (0, 1). With a Mountain at (0,
// 1), it is reached from (1, 0) and gets code 4, the step (1, 0).
TEST(FlowField, DiagonalCornerRule) {
    const struct {
        const char* name;
        std::vector<std::string> rows;
        uint8_t want_corner;  // direction of cell (0, 0) toward the goal (1, 1)
    } cases[] = {
        {"open: straight across the corner", {"...", "...", "..."}, 7},
        {"a Mountain beside forbids the corner", {".#.", "...", "..."}, 6},
        {"a Mountain on the other side too", {"...", "#..", "..."}, 4},
        {"one building beside is allowed", {".b.", "...", "..."}, 7},
        {"buildings on both sides close it", {".b.", "b..", "..."}, N},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh context per case, so each expected corner code depends only on its own map.
        PathfindingContext ctx = PathfindingContext::new_sized(3, 3);
        const FlowField f = compute_flow_field_ctx(1, 1, ascii_map(c.rows), true, ctx);
        EXPECT_EQ(f.dirs[0], c.want_corner);
    }
}

TEST(FlowField, WallsPocketsAndGoals) {
    const struct {
        const char* name;
        std::vector<std::string> rows;
        int32_t goal_col, goal_row;
        std::vector<uint8_t> want;
    } cases[] = {
        {"goal walled in by Mountains", {"###..", "#.#..", "###.."}, 1, 1,
         dirs_of({{N, N, N, N, N}, {N, N, N, N, N}, {N, N, N, N, N}})},
        {"goal on a Mountain still spreads", {"...", ".#.", "..."}, 1, 1,
         dirs_of({{7, 6, 5}, {4, N, 3}, {2, 1, 0}})},
        {"building cells are never entered", {"b..", "...", "..."}, 2, 0,
         dirs_of({{N, 4, N}, {2, 2, 1}, {2, 2, 1}})},
        {"goal left of the grid", {"...", "..."}, -1, 0, dirs_of({{N, N, N}, {N, N, N}})},
        {"goal below the grid", {"...", "..."}, 0, 2, dirs_of({{N, N, N}, {N, N, N}})},
        {"pocket behind a wall", {"..#.", "..#.", "..#."}, 0, 1,
         dirs_of({{6, 5, N, N}, {N, 3, N, N}, {1, 0, N, N}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const GameMap map = ascii_map(c.rows);
        // The 1x1 context is resized by ensure_size to each map before the search.
        PathfindingContext ctx = PathfindingContext::new_sized(1, 1);  // resized on first use
        const FlowField f = compute_flow_field_ctx(c.goal_col, c.goal_row, map, true, ctx);
        EXPECT_EQ(f.dirs, c.want);
        EXPECT_EQ(f.goal, (GridCell{c.goal_col, c.goal_row}));
    }
}

TEST(FlowField, ReusedContextGivesTheSameFieldAsAFreshOne) {
    const GameMap map = ascii_map({
        "..........",
        "..####....",
        "..#..#.b..",
        "..#..#.b..",
        ".....#....",
        "######.###",
        "..........",
    });
    PathfindingContext reused = PathfindingContext::new_sized(10, 7);
    // Goal (0, 0) comes back as the fifth search, after other goals have reused the scratch.
    const int32_t goals[][2] = {{0, 0}, {3, 2}, {9, 6}, {4, 3}, {0, 0}, {7, 2}};
    for (const auto& g : goals) {
        SCOPED_TRACE(::testing::Message() << "goal " << g[0] << "," << g[1]);
        PathfindingContext fresh = PathfindingContext::new_sized(10, 7);
        const FlowField a = compute_flow_field_ctx(g[0], g[1], map, true, reused);
        const FlowField b = compute_flow_field_ctx(g[0], g[1], map, true, fresh);
        EXPECT_EQ(a.dirs, b.dirs);
        // Fields are row-major without padding: cell (col, row) is at row x width + col.
        EXPECT_EQ(a.dirs[static_cast<size_t>(g[1] * 10 + g[0])], N);  // the goal never has a direction
    }
    // Six searches with no resize: generation counts every search, and the arrays were never
    // remade because the size matched.
    EXPECT_EQ(reused.generation, 6u);
}

TEST(FlowField, ContextFollowsTheMapSize) {
    PathfindingContext ctx = PathfindingContext::new_sized(4, 4);
    compute_flow_field_ctx(0, 0, open_map(4, 4), true, ctx);
    compute_flow_field_ctx(0, 0, open_map(4, 4), true, ctx);
    EXPECT_EQ(ctx.generation, 2u);
    // A different map size replaces the arrays. The goal (5, 0) reaches (4, 1) diagonally with
    // code 2, which then passes code 2 leftward along row 1; (5, 1) is reached straight from the
    // goal and gets code 1, the step up.
    const FlowField f = compute_flow_field_ctx(5, 0, open_map(6, 2), true, ctx);
    EXPECT_EQ(ctx.width, 6);
    EXPECT_EQ(ctx.height, 2);
    // The count restarts with the new arrays, so this search counts as 1, not 3.
    EXPECT_EQ(ctx.generation, 1u);  // fresh arrays start over
    EXPECT_EQ(ctx.cell_flags.size(), 32u);  // (6 + 2) x (2 + 2)
    EXPECT_EQ(f.dirs, dirs_of({{4, 4, 4, 4, 4, N}, {2, 2, 2, 2, 2, 1}}));
}

// On a generated map with buildings: every reached cell leads to the goal along its directions,
// each step is a legal move, the path is shortest (no neighbour offers a shorter one), and
// every cell joined to the goal through open sides is reached.
TEST(FlowField, ShortestLegalPathsOnAGeneratedMap) {
    GameMap map = GameMap::generate_with_config(11, 4, terrain_cfg(ScenarioPreset::Standard), 2500.0f, 2500.0f);
    std::vector<Building> buildings;
    // Nine buildings around each base, at three x and three y offsets, so that building obstacles
    // lie near the paths.
    for (const Position& b : map.bases)
        for (float dx : {0.0f, 60.0f, -55.0f})
            for (float dy : {0.0f, 60.0f, 115.0f}) {
                Building bd;
                bd.pos = Position{b.x + dx, b.y + dy};
                buildings.push_back(bd);
            }
    map.rebuild_building_obstacles(buildings);
    const int32_t w = static_cast<int32_t>(map.cols);
    const int32_t h = static_cast<int32_t>(map.rows);
    // The goal comes from the nearest-pathable search, so the goal cell can actually be entered.
    const GridCell goal = find_nearest_pathable_cell(map, 30, 90);
    PathfindingContext ctx = PathfindingContext::new_sized(w, h);
    const FlowField f = compute_flow_field_ctx(goal.col, goal.row, map, true, ctx);
    const auto code_at = [&](int32_t c, int32_t r) { return f.dirs[static_cast<size_t>(r * w + c)]; };
    const auto walkable = [&](int32_t c, int32_t r) { return cell_walkable(map, c, r); };
    const auto obstacle = [&](int32_t c, int32_t r) { return map.building_obstacles[static_cast<size_t>(r * w + c)]; };
    // A step from (c, r) by (dx, dy) that the search may take (in either direction).
    const auto legal = [&](int32_t c, int32_t r, int32_t dx, int32_t dy) {
        if (!map.is_cell_pathable(c + dx, r + dy)) return false;
        if (dx == 0 || dy == 0) return true;
        return walkable(c + dx, r) && walkable(c, r + dy) && !(obstacle(c + dx, r) && obstacle(c, r + dy));
    };

    std::vector<int32_t> steps(f.dirs.size(), -1);  // path length to the goal, -1 unreached
    steps[static_cast<size_t>(goal.row * w + goal.col)] = 0;
    for (int32_t r = 0; r < h; ++r)
        for (int32_t c = 0; c < w; ++c) {
            // A DIR_NONE cell counts as unreached; only the goal is reached yet has no direction,
            // and its steps are already set to 0.
            if (code_at(c, r) == DIR_NONE) continue;
            ASSERT_TRUE(map.is_cell_pathable(c, r));
            int32_t x = c, y = r, n = 0;
            while (!(x == goal.col && y == goal.row)) {
                const CellStep s = dir_step(code_at(x, y));
                ASSERT_TRUE(legal(x, y, s.dx, s.dy)) << "(" << x << ", " << y << ")";
                x += s.dx;
                y += s.dy;
                // Bounds the walk, so a cycle in the directions fails the test instead of looping
                // forever.
                ASSERT_LT(++n, w * h);
            }
            // n is the length of the path the field itself gives from (c, r).
            steps[static_cast<size_t>(r * w + c)] = n;
        }
    size_t reached = 0;
    for (int32_t r = 0; r < h; ++r)
        for (int32_t c = 0; c < w; ++c) {
            const int32_t here = steps[static_cast<size_t>(r * w + c)];
            if (here < 0) continue;
            ++reached;
            for (int32_t dy = -1; dy <= 1; ++dy)
                for (int32_t dx = -1; dx <= 1; ++dx) {
                    if ((dx == 0 && dy == 0) || !legal(c, r, dx, dy)) continue;
                    const int32_t there = steps[static_cast<size_t>((r + dy) * w + c + dx)];
                    SCOPED_TRACE(::testing::Message() << "(" << c << ", " << r << ") -> (" << c + dx << ", " << r + dy << ")");
                    // Together with the next check, every legal neighbour is reached and no more
                    // than one step farther. Since legality holds in both directions, no cell
                    // could have a shorter path than the one its directions give.
                    ASSERT_GE(there, 0);             // a legal neighbour of a reached cell is reached
                    ASSERT_LE(there, here + 1);      // and is no farther than one more step
                }
        }
    // Guards against a goal sealed in a small pocket, where the checks above would pass on almost
    // nothing.
    EXPECT_GT(reached, 10000u);
    EXPECT_EQ(code_at(goal.col, goal.row), DIR_NONE);
}

bool walkable_cell(const GameMap& map, int64_t c, int64_t r) {
    // Bounds are tested in int64, so goals two cells outside the grid and offsets around them
    // cannot overflow.
    return c >= 0 && r >= 0 && c < static_cast<int64_t>(map.cols) && r < static_cast<int64_t>(map.rows) &&
           map.tiles[r][c] != Terrain::Mountain;
}
bool blocked_cell(const GameMap& map, int64_t c, int64_t r) { return map.building_obstacles[r * map.cols + c]; }
// The && means blocked_cell is only read for cells that walkable_cell has already found inside the
// grid.
bool pathable_cell(const GameMap& map, int64_t c, int64_t r) { return walkable_cell(map, c, r) && !blocked_cell(map, c, r); }

// The search as stated: a reached flag per cell, a plain queue, neighbours in the stated order.
std::vector<uint8_t> flow_cell_by_cell(const GameMap& map, int64_t goal_col, int64_t goal_row, bool diagonal) {
    const int64_t w = static_cast<int64_t>(map.cols), h = static_cast<int64_t>(map.rows);
    std::vector<uint8_t> dirs(map.cols * map.rows, N);
    std::vector<bool> reached(map.cols * map.rows, false);
    std::deque<std::pair<int64_t, int64_t>> queue;
    const auto inside = [&](int64_t c, int64_t r) { return c >= 0 && r >= 0 && c < w && r < h; };
    // A goal outside the grid is never queued, so every cell stays DIR_NONE; the goal's terrain is
    // not checked.
    if (inside(goal_col, goal_row)) {
        reached[goal_row * w + goal_col] = true;
        queue.emplace_back(goal_col, goal_row);
    }
    // A cell is marked when it is queued, not when it is dequeued, so each cell is queued at most
    // once and keeps the code of its first finder.
    const auto reach = [&](int64_t c, int64_t r, uint8_t code) {
        reached[r * w + c] = true;
        dirs[r * w + c] = code;
        queue.emplace_back(c, r);
    };
    while (!queue.empty()) {
        const auto [x, y] = queue.front();
        queue.pop_front();
        // Order is up, down, left, right. Each code is the step back to the dequeued cell: the
        // cell above, found by (0, -1), gets code 6, which is (0, 1).
        const int64_t straight[4][3] = {{0, -1, 6}, {0, 1, 1}, {-1, 0, 4}, {1, 0, 3}};
        for (const auto& n : straight)
            if (inside(x + n[0], y + n[1]) && !reached[(y + n[1]) * w + x + n[0]] && pathable_cell(map, x + n[0], y + n[1]))
                reach(x + n[0], y + n[1], static_cast<uint8_t>(n[2]));
        if (!diagonal) continue;
        // Diagonals come only after all four straight neighbours, in the order up-left, down-left,
        // up-right, down-right, again storing the step back.
        const int64_t diagonals[4][3] = {{-1, -1, 7}, {-1, 1, 2}, {1, -1, 5}, {1, 1, 0}};
        for (const auto& n : diagonals) {
            const int64_t nx = x + n[0], ny = y + n[1];
            if (!inside(nx, ny) || reached[ny * w + nx] || !pathable_cell(map, nx, ny)) continue;
            // No Mountain corner may be cut, even when the diagonal cell itself is pathable.
            if (!walkable_cell(map, nx, y) || !walkable_cell(map, x, ny)) continue;
            // One building beside the diagonal is allowed; two close it.
            if (blocked_cell(map, nx, y) && blocked_cell(map, x, ny)) continue;
            reach(nx, ny, static_cast<uint8_t>(n[2]));
        }
    }
    return dirs;
}

// The padded flag grid that stands in for per-cell stamps must give the stated search's field,
// goals outside the grid and on Mountains included, with one context reused across map sizes.
TEST(FlowField, PaddedScratchGivesTheCellByCellResult) {
    // A fixed seed keeps the 400 trials the same on every run.
    test::TestRng rng{7};
    // One context for all trials, so resizing between random sizes from 1x1 to 30x30 is tested
    // along with reuse.
    PathfindingContext ctx = PathfindingContext::new_sized(1, 1);
    for (int trial = 0; trial < 400; ++trial) {
        SCOPED_TRACE(trial);
        const uint32_t cols = 1 + rng.below(30), rows = 1 + rng.below(30);
        const GameMap map = test::random_map(rng, cols, rows, rng.below(45), rng.below(20));
        // Goals range from two cells before the grid to two cells past its far edge, so goals
        // outside the grid are drawn often.
        const int32_t gc = static_cast<int32_t>(rng.below(cols + 4)) - 2;
        const int32_t gr = static_cast<int32_t>(rng.below(rows + 4)) - 2;
        // Diagonals are allowed in three trials out of four.
        const bool diagonal = rng.below(4) != 0;
        ASSERT_EQ(compute_flow_field_ctx(gc, gr, map, diagonal, ctx).dirs, flow_cell_by_cell(map, gc, gr, diagonal));
    }
}

TEST(WallDistance, StepsToTheNearestMountain) {
    // Distances are 4-neighbour step counts from the only Mountain at (0, 0): cell (4, 2) is 4 + 2
    // = 6. H and R are not Mountains, so they count like open cells.
    const WallDistanceGrid g = WallDistanceGrid::compute(ascii_map({
        "#....",
        ".....",
        "..H.R",
    }));
    EXPECT_EQ(g.width, 5);
    EXPECT_EQ(g.height, 3);
    EXPECT_EQ(g.dist, (std::vector<uint8_t>{0, 1, 2, 3, 4, 1, 2, 3, 4, 5, 2, 3, 4, 5, 6}));

    // With no Mountain at all, every cell keeps 255.
    EXPECT_EQ(WallDistanceGrid::compute(open_map(3, 2)).dist, std::vector<uint8_t>(6, 255));
}

TEST(WallDistance, StopsGrowingAt254) {
    GameMap map = open_map(300, 1);
    map.tiles[0][0] = Terrain::Mountain;
    const WallDistanceGrid g = WallDistanceGrid::compute(map);
    EXPECT_EQ(g.dist[1], 1);
    EXPECT_EQ(g.dist[253], 253);
    EXPECT_EQ(g.dist[254], 254);
    // Cell 254 holds the largest distance, 254, and is not expanded, so cell 255 and every cell
    // beyond it read 255 as if no Mountain were reached.
    EXPECT_EQ(g.dist[255], 255);  // a cell at 254 spreads no further
    EXPECT_EQ(g.dist[299], 255);
}

TEST(MoveWithFlowField, Steps) {
    const GameMap map = ascii_map({
        ".....",
        ".....",
        "...#.",
        "...b.",
        ".....",
    });
    // Direction per cell: (2, 2) points up, (2, 3) points right into the building, (1, 1) has none.
    FlowField field = field_of({
        {N, N, N, N, N},
        {N, N, N, N, N},
        {N, N, 1, N, N},
        {N, N, 4, N, N},
        {N, N, N, N, N},
    });
    const struct {
        const char* name;
        Position pos, target;
        float speed;
        Position want;
    } cases[] = {
        {"within 1 of the target: lands on it", {50, 50}, {50.5f, 50.5f}, 1.5f, {50.5f, 50.5f}},
        {"close and clear: straight at the target", {50, 50}, {40, 42}, 1.5f, toward({50, 50}, {40, 42}, 1.5f)},
        {"close and clear, speed covers it", {50, 50}, {40, 42}, 20.0f, {40, 42}},
        {"target in a Mountain cell: along the field", {50, 50}, {65, 50}, 1.5f, {50, 48.5f}},
        {"far target: along the field", {50, 50}, {50, 0}, 1.5f, {50, 48.5f}},
        {"field reaches the waypoint", {50, 50}, {250, 250}, 30.0f, {50, 30}},
        {"field step into a building: stays", {50, 70}, {250, 70}, 30.0f, {50, 70}},
        {"field step short of the building", {50, 70}, {250, 70}, 1.5f, {51.5f, 70}},
        {"no direction: stays", {30, 30}, {250, 30}, 1.5f, {30, 30}},
        {"left of the field: stays", {-30, 50}, {250, 50}, 1.5f, {-30, 50}},
        {"close target off the map: the line leaves the grid", {-1, 10}, {-20.5f, 10}, 1.5f, {-1, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Position got = move_with_flow_field(map, field, c.pos, c.target, c.speed);
        EXPECT_TRUE(same_bits(got, c.want));
    }
}

TEST(MoveWithFlowField, PartialStepIsBitExact) {
    // The step is P + (W - P) x s / |W - P|, multiplied before dividing.
    const GameMap map = open_map(5, 5);
    const FlowField field = field_of({
        {N, N, N, N, N}, {N, N, N, N, N}, {N, N, N, N, N}, {N, N, N, N, N}, {N, N, N, N, 0}});
    // About 16 units from the waypoint, more than s, so the step is partial; the target (0, 0) is
    // far, so the field path is taken.
    const Position p{80.0730972f, 82.6389999f};
    const float s = 1.875f;
    const float wx = (3.0f + 0.5f) * 20.0f;
    const float wy = (3.0f + 0.5f) * 20.0f;
    const float h = std::sqrt((wx - p.x) * (wx - p.x) + (wy - p.y) * (wy - p.y));
    const Position want{p.x + (wx - p.x) * s / h, p.y + (wy - p.y) * s / h};
    // Guard: dividing first would give other bits, so the order is really under test.
    ASSERT_NE(std::bit_cast<uint32_t>(want.x), std::bit_cast<uint32_t>(p.x + (wx - p.x) * (s / h)));
    EXPECT_TRUE(same_bits(move_with_flow_field(map, field, p, Position{0, 0}, s), want));
}

TEST(PushFromWalls, PushesAwayFromNearbyMountains) {
    const GameMap map = ascii_map({
        "........",
        "........",
        "........",
        "...#....",
        "........",
        "........",
        "........",
        "........",
    });
    const WallDistanceGrid walls = WallDistanceGrid::compute(map);
    // Push distance is measured to the Mountain cell's centre (70, 70) and falls off linearly to
    // zero at 30 units. For (70, 95), 25 units away, the factor is 5/30, and the push is 0.5 x
    // that factor along the unit direction (0, 1).
    const float f25 = (30.0f - 25.0f) / 30.0f;
    // From (90, 90) the offset to the centre is (20, 20), so both axes get the same push along 20
    // / d_diag.
    const float d_diag = std::sqrt(20.0f * 20.0f + 20.0f * 20.0f);
    const float f_diag = (30.0f - d_diag) / 30.0f;
    const struct {
        const char* name;
        Position pos;
        Position want;
    } cases[] = {
        {"below the Mountain: straight down", {70, 95}, {70, 95 + 0.5f * (f25 * 1.0f)}},
        {"right of it: straight right", {95, 70}, {95 + 0.5f * (f25 * 1.0f), 70}},
        {"diagonal neighbour", {90, 90}, {90 + 0.5f * (f_diag * (20.0f / d_diag)), 90 + 0.5f * (f_diag * (20.0f / d_diag))}},
        {"beyond 30 units: no push", {70, 101}, {70, 101}},
        {"wall distance 3: returned at once", {130, 70}, {130, 70}},
        {"outside the grid", {-30, 70}, {-30, 70}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(same_bits(push_from_walls(map, &walls, c.pos, 0.5f), c.want));
        // Without the grid, every case must give identical bits: the grid only shortens the work.
        EXPECT_TRUE(same_bits(push_from_walls(map, nullptr, c.pos, 0.5f), c.want));
    }
}

TEST(PushFromWalls, PushesCancelAndNeverEnterAMountain) {
    // Mountains left and right at equal distance: the pushes cancel exactly.
    const GameMap map = ascii_map({
        ".....",
        ".#.#.",
        ".....",
    });
    // Both Mountain centres, (30, 30) and (70, 30), are 20 units away on opposite sides, so the
    // two pushes are equal and opposite.
    EXPECT_TRUE(same_bits(push_from_walls(map, nullptr, Position{50, 30}, 0.5f), Position{50, 30}));
    // A huge strength would land in the Mountain at (3, 1): the position stays.
    EXPECT_TRUE(same_bits(push_from_walls(map, nullptr, Position{45, 30}, 60.0f), Position{45, 30}));
}

TEST(FindNearestWalkable, SearchesEightNeighboursInOrder) {
    // Neighbours are tried up, down, left, right, then diagonals. From (2, 4) every side cell is a
    // Mountain or outside the grid, so the first free diagonal, (1, 3) with centre (30, 70), is
    // taken.
    const GameMap map = ascii_map({
        "....#",
        "#.#.#",
        "#####",
        "#.###",
        "#####",
    });
    const struct {
        const char* name;
        Position pos;
        Position want;
    } cases[] = {
        {"Flat cell: the position itself", {13.25f, 7.5f}, {13.25f, 7.5f}},
        {"above before below", {50, 30}, {50, 10}},  // (2, 1): up (2, 0) is Flat
        {"up first, then down, left, right, diagonals", {70, 50}, {70, 30}},
        {"diagonal when no side is free", {50, 90}, {30, 70}},
        {"left of the grid: starts from outside", {-30, 30}, {10, 10}},
        {"far outside: unchanged", {-500, -500}, {-500, -500}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(same_bits(find_nearest_walkable(map, c.pos), c.want));
    }
    // With no walkable cell anywhere, the position comes back as given.
    const GameMap solid = ascii_map({"###", "###"});
    EXPECT_TRUE(same_bits(find_nearest_walkable(solid, Position{30, 10}), Position{30, 10}));
}

TEST(FindNearestWalkable, LongSearchAcrossAMountainRange) {
    GameMap map = ascii_map(std::vector<std::string>(30, std::string(30, '#')));
    // Ramp is not Mountain, so it counts as walkable; its centre is (28.5 x 20, 29.5 x 20) = (570,
    // 590), found from the opposite corner.
    map.tiles[29][28] = Terrain::Ramp;  // the only walkable cell
    EXPECT_TRUE(same_bits(find_nearest_walkable(map, Position{5, 5}), Position{570, 590}));
}

TEST(FindNearestPathableCell, FourNeighbourSearch) {
    // 'b' cells are building obstacles on walkable terrain, so only 4-neighbour pathability
    // decides the result here.
    const GameMap map = ascii_map({
        "....",
        ".b#.",
        "bb..",
        "..#.",
    });
    const struct {
        const char* name;
        int32_t col, row;
        GridCell want;
    } cases[] = {
        {"pathable: itself", 0, 0, {0, 0}},
        {"(-5, 3) starts from (0, 3)", -5, 3, {0, 3}},
        {"clamped on both axes", 99, -4, {3, 0}},
        {"building cell: the cell above", 1, 1, {1, 0}},
        {"building cell: down when up is blocked", 1, 2, {1, 3}},
        {"Mountain: up first", 2, 3, {2, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(find_nearest_pathable_cell(map, c.col, c.row), c.want);
    }
    // No cell is pathable, so the clamped start cell comes back even though it is a Mountain.
    EXPECT_EQ(find_nearest_pathable_cell(ascii_map({"#b", "b#"}), 1, 1), (GridCell{1, 1}));
}

TEST(FindNearestPathableCell, LongSearch) {
    GameMap map = ascii_map(std::vector<std::string>(40, std::string(40, 'b')));
    // Only the far corner is pathable, so the search must cross the whole 40x40 grid.
    map.building_obstacles[39 * 40 + 39] = false;  // the only pathable cell
    EXPECT_EQ(find_nearest_pathable_cell(map, 0, 0), (GridCell{39, 39}));
}

TEST(FindNearestPathablePos, CentreOfTheCellFound) {
    const GameMap map = ascii_map({"..", "b."});
    EXPECT_TRUE(same_bits(find_nearest_pathable_pos(map, Position{13.0f, 17.0f}), Position{10, 10}));
    // (5, 25) lies in the building cell (0, 1); the cell above, (0, 0), is pathable.
    EXPECT_TRUE(same_bits(find_nearest_pathable_pos(map, Position{5.0f, 25.0f}), Position{10, 10}));
    // x = 100 is column 5, clamped to column 1; cell (1, 1) is pathable, so its centre (30, 30)
    // comes back.
    EXPECT_TRUE(same_bits(find_nearest_pathable_pos(map, Position{100.0f, 25.0f}), Position{30, 30}));
}

}  // namespace
}  // namespace quill
