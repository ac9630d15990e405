/*
 * Tests the map layers (fog overlay, cell culling, terrain squares and resource nodes) by drawing
 * into a fresh frame and counting or measuring the shapes it records. Each test builds a map (the
 * small 10 x 4 grid or the 125 x 125 two-seat map), a visibility grid and a camera from camera_at.
 * It then looks up draw-list entries by kind and colour through testing_render. Expected pixels
 * follow camera_at's transform: world (x, y) lands at (600 + (x - cx)·zoom, 336 + (y - cy)·zoom)
 * in the default 1,200 x 800 frame.
 */
#include "render/map_layers.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "render/render_test_support.h"
#include "render/world_draw.h"

namespace quill {
namespace {

using testing_render::camera_at;
using testing_render::frame;

// 10 x 4 cells of 20 units; a 1:1 camera on its centre shows all of it, so every row's end
// bound is the grid's column count.
GameMap small_map() {
    GameMap m;
    m.cols = 10;
    m.rows = 4;
    m.width = 200.0f;
    m.height = 80.0f;
    // Tiles are indexed tiles[row][col], matching rows = 4 and cols = 10; the terrain test
    // overwrites part of row 0.
    m.tiles.assign(4, std::vector<Terrain>(10, Terrain::Flat));
    return m;
}

// One byte per cell, 40 = 10 columns x 4 rows, indexed row * 10 + col as the cases below write it.
std::vector<uint8_t> small_grid(uint8_t value) { return std::vector<uint8_t>(40, value); }

TEST(FogOverlay, MergesHiddenCellsIntoOneRectanglePerRun) {
    const GameMap map = small_map();
    std::vector<uint8_t> alternating(40);
    // A row is 10 cells, so i % 2 equals col % 2: five isolated hidden cells per row, 20 in all,
    // each needing its own rectangle.
    for (size_t i = 0; i < alternating.size(); ++i) alternating[i] = i % 2;  // even columns hidden
    std::vector<uint8_t> last_row_tail = small_grid(1);
    // Indices 37 to 39 are columns 7 to 9 of row 3, so this run reaches the grid's last cell and
    // only the end bound can close it.
    last_row_tail[37] = last_row_tail[38] = last_row_tail[39] = 0;
    std::vector<uint8_t> middle_run = small_grid(1);
    // Row 2, columns 3 to 6: a single four-cell run, whose geometry is checked after the loop.
    for (int col = 3; col <= 6; ++col) middle_run[2 * 10 + col] = 0;
    // Cells past the end of vis count as hidden. An empty grid gives one rectangle per row (4). 30
    // bytes leave row 3 uncovered (1). 39 bytes leave only cell 39 (1).
    const struct { const char* name; std::vector<uint8_t> vis; uint64_t want; } cases[] = {
        {"all hidden: one per row, closed at the end bound", small_grid(0), 4},
        {"all visible", small_grid(1), 0},
        {"alternating: one per hidden cell", alternating, 20},
        {"run up to the end of the last row", last_row_tail, 1},
        {"one run inside a row", middle_run, 1},
        {"no grid yet: all hidden, nothing read", {}, 4},
        {"short grid: the missing last row is hidden", std::vector<uint8_t>(30, 1), 1},
        {"short by one cell", std::vector<uint8_t>(39, 1), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Ui ui = frame();
        // The returned count must equal the number of FOG_SHADE rectangles in the draw list, so
        // the two cannot drift apart.
        EXPECT_EQ(draw_fog_overlay(ui, map, c.vis, camera_at(100, 40)), c.want);
        EXPECT_EQ(testing_render::count_of(ui.dl, ShapeKind::Rect, FOG_SHADE), c.want);
    }

    // The run of columns 3 to 6 in row 2: from world (60, 40), four cells wide.
    Ui ui = frame();
    draw_fog_overlay(ui, map, middle_run, camera_at(100, 40));
    ASSERT_EQ(ui.dl.shapes.size(), 1u);
    const auto& p = ui.dl.shapes[0].p;
    // x = 600 + (60 - 100) = 560, y = 336 + (40 - 40) = 336, width 4 x 20 = 80, height one 20-unit
    // cell.
    EXPECT_EQ(p[0], 560.0f);
    EXPECT_EQ(p[1], 336.0f);
    EXPECT_EQ(p[2], 80.0f);
    EXPECT_EQ(p[3], 20.0f);
}

// Inside a big map the end bound is a real cell beyond the view: whatever it holds, runs stop before it.
TEST(FogOverlay, EndBoundCellOnlyClosesTheRun) {
    const GameMap map = test::two_seat_map();
    const Camera cam = camera_at(300, 1250);  // columns 0 to 45, rows 47 to 78
    std::vector<uint8_t> hidden = testing_render::grid(0);
    std::vector<uint8_t> bound_visible = hidden;
    // Column 45 of every row is made visible; since it is the end bound of each row in view, the
    // runs must come out the same as when it is hidden.
    for (size_t row = 0; row < 125; ++row) bound_visible[row * 125 + 45] = 1;
    for (const auto* vis : {&hidden, &bound_visible}) {
        Ui ui = frame();
        // One rectangle per row in view (78 - 47 = 31), each covering columns 0 to 44, i.e. 900
        // px, in both grids.
        EXPECT_EQ(draw_fog_overlay(ui, map, *vis, cam), 31u);
        for (const Shape& s : ui.dl.shapes) EXPECT_EQ(s.p[2], 45.0f * 20.0f);
    }
}

TEST(Culling, CellRangeFollowsCameraWindowAndGridEdges) {
    const GameMap map = test::two_seat_map();
    constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
    // An empty expected range only asks for emptiness: its bounds are whatever crossed.
    const struct { const char* name; Camera cam; float sw, sh; CellRange want; } cases[] = {
        {"start zoom sees the whole map", camera_at(1250, 1250, 0.15f), 1200, 800, {0, 125, 0, 125}},
        {"zoomed in on the centre", camera_at(1250, 1250), 1200, 800, {32, 93, 47, 78}},
        {"past the top-left edge clamps to 0", camera_at(0, 0), 1200, 800, {0, 30, 0, 16}},
        {"past the bottom-right edge clamps to the grid", camera_at(2500, 2500), 1200, 800, {95, 125, 109, 125}},
        {"small window, smallest zoom", camera_at(1250, 1250, 0.05f), 300, 200, {0, 125, 58, 67}},
        {"window shorter than the panels", camera_at(1250, 1250), 1200, 150, {}},
        {"camera far off the map", camera_at(1e9f, 1e9f), 1200, 800, {}},
        {"camera not a number", camera_at(NaN, NaN), 1200, 800, {}},
        {"zoom 0", camera_at(1250, 1250, 0.0f), 1200, 800, {0, 125, 0, 125}},
    };
    // Example, zoom 1 on (1250, 1250) in a 1200-wide window: world x spans 650 to 1850, cells 32.5
    // to 92.5, so partly seen cells 32 and 92 are kept and the range ends at 93.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CellRange r = visible_cell_range(map, c.cam, c.sw, c.sh);
        if (c.want.empty()) {
            EXPECT_TRUE(r.empty());
        } else {
            EXPECT_EQ(r.col_begin, c.want.col_begin);
            EXPECT_EQ(r.col_end, c.want.col_end);
            EXPECT_EQ(r.row_begin, c.want.row_begin);
            EXPECT_EQ(r.row_end, c.want.row_end);
        }
        // Terrain draws one square per cell in range, then the border, always.
        Ui ui = frame(c.sw, c.sh);
        draw_terrain(ui, map, c.cam);
        // Expected square count is columns times rows of the range; an empty range must draw no
        // cell at all.
        const uint64_t cells = r.empty() ? 0 : (r.col_end - r.col_begin) * (r.row_end - r.row_begin);
        EXPECT_EQ(testing_render::count_of(ui.dl, ShapeKind::Rect, TERRAIN_FLAT), cells);
        EXPECT_EQ(testing_render::count_of(ui.dl, ShapeKind::RectOutline, MAP_BORDER) +
                      testing_render::count_of(ui.dl, ShapeKind::Rect, MAP_BORDER), 1u);
    }
}

TEST(Terrain, CellsInTheirColoursThenTheBorder) {
    GameMap map = small_map();
    map.tiles[0][0] = Terrain::Flat;
    map.tiles[0][1] = Terrain::HighGround;
    map.tiles[0][2] = Terrain::Mountain;
    map.tiles[0][3] = Terrain::Ramp;
    Ui ui = frame();
    // Half zoom on the map centre: the whole 10 x 4 grid fits, each cell 10 px wide.
    draw_terrain(ui, map, camera_at(100, 40, 0.5f));
    // 40 cell squares followed by the single border outline.
    ASSERT_EQ(ui.dl.shapes.size(), 41u);
    const Color want[] = {TERRAIN_FLAT, TERRAIN_HIGH_GROUND, TERRAIN_MOUNTAIN, TERRAIN_RAMP};
    for (int col = 0; col < 4; ++col) {
        SCOPED_TRACE(col);
        const Shape& s = ui.dl.shapes[static_cast<size_t>(col)];
        EXPECT_EQ(s.color, to_color8(want[col]));
        EXPECT_EQ(s.p[0], 550.0f + 10.0f * static_cast<float>(col));  // 600 + (20 col - 100) / 2
        // Row 0: 336 + (0 - 40) / 2 = 316.
        EXPECT_EQ(s.p[1], 316.0f);
        EXPECT_EQ(s.p[2], 10.0f);
    }
    const Shape& border = ui.dl.shapes.back();
    EXPECT_EQ(border.kind, ShapeKind::RectOutline);
    EXPECT_EQ(border.color, to_color8(MAP_BORDER));
    // The border starts at the map origin and spans 200 x 80 world units, halved to 100 x 40 px;
    // p[4] carries the 2.0 given for its stroke.
    EXPECT_EQ(border.p[0], 550.0f);
    EXPECT_EQ(border.p[1], 316.0f);
    EXPECT_EQ(border.p[2], 100.0f);
    EXPECT_EQ(border.p[3], 40.0f);
    EXPECT_EQ(border.p[4], 2.0f);
}

TEST(Resources, OwnerOnlyInSightLabelsOnlyAboveZoomOneTenth) {
    GameMap map = test::two_seat_map();
    map.resource_nodes = {{{100, 100}, 1.5f, PlayerId{1}},    // visible, seat 1
                          {{300, 100}, 0.5f, PlayerId{1}},    // in fog: no owner shown
                          {{200, 200}, 2.0f, std::nullopt}};  // uncontrolled
    std::vector<uint8_t> vis = testing_render::grid(0);
    // (100, 100) / 20 = cell (5, 5), index 5 * 125 + 5; every other cell stays hidden.
    vis[5 * 125 + 5] = 1;  // the cell of (100, 100)
    const SeatMap seats = std::vector<uint64_t>{0, 13};  // seat 1 wears lobby seat 13 & 7 = 5
    const Color owner = PLAYER_COLORS[5];

    Ui ui = frame();
    draw_resources(ui, map, camera_at(200, 150), vis, seats);
    // Only the visible node draws its owner's area: x = 600 + (100 - 200) = 500, radius 120 px.
    // The node at (300, 100) lies in fog and shows no owner.
    const auto areas = testing_render::shapes_of(ui.dl, ShapeKind::Circle, with_alpha(owner, 0.06f));
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_EQ(areas[0]->p[0], 500.0f);
    EXPECT_EQ(areas[0]->p[2], 120.0f);
    EXPECT_EQ(testing_render::count_of(ui.dl, ShapeKind::Ring, with_alpha(owner, 0.15f)), 1u);
    const auto nodes = testing_render::shapes_of(ui.dl, ShapeKind::Circle, RESOURCE_NODE);
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[0]->p[2], 14.0f);  // 1.5 x 4 + 8
    // 0.5 x 4 + 8 = 10.
    EXPECT_EQ(nodes[1]->p[2], 10.0f);
    ASSERT_EQ(ui.dl.texts.size(), 3u);
    EXPECT_EQ(ui.dl.texts[0].text, "1.5");
    EXPECT_EQ(ui.dl.texts[1].text, "0.5");
    EXPECT_EQ(ui.dl.texts[2].text, "2.0");
    EXPECT_EQ(ui.dl.texts[0].x, 492.0f);           // 500 - 8
    // y = 336 + (100 - 150) = 286, then up by the 14 px node radius and a 4 px gap.
    EXPECT_EQ(ui.dl.texts[0].y, 286.0f - 14.0f - 4.0f);
    EXPECT_EQ(ui.dl.texts[0].size, 60.0f);

    // No labels at zoom 0.1 (the test is strictly above it). Label size is 60 at zoom 1 and 30 at
    // 0.5, but 10 at 0.11 where 60 x 0.11 would be 6.6.
    const struct { float zoom; size_t labels; float size; } zooms[] = {{0.1f, 0, 0}, {0.11f, 3, 10.0f}, {0.5f, 3, 30.0f}};
    for (const auto& z : zooms) {
        SCOPED_TRACE(z.zoom);
        Ui u = frame();
        draw_resources(u, map, camera_at(200, 150, z.zoom), vis, seats);
        ASSERT_EQ(u.dl.texts.size(), z.labels);
        if (z.labels > 0) {
            EXPECT_EQ(u.dl.texts[0].size, z.size);
        }
    }
}

}  // namespace
}  // namespace quill
