/*
 * Tests for recording shapes and tessellating them. They check colour rounding and clamping, call
 * order and each kind's parameter layout, and that clear_background drops what came before.
 * Further cases cover the outline-to-fill fallback, zero-length lines, grouping of triangles into
 * commands by texture with command-local indices, and how circle segment counts depend on the
 * radius.
 */
#include "platform/draw_list.h"

#include <gtest/gtest.h>

#include <limits>

namespace quill {
namespace {

constexpr Color FILL_RED{1.0f, 0.0f, 0.0f, 1.0f};
constexpr Color FILL_GREEN{0.0f, 1.0f, 0.0f, 0.5f};

TEST(ToColor8, RoundsAndClamps) {
    // 10/255 scaled and rounded gives 10.5, which is expected to land on 10. NaN is expected to
    // become 0.
    const struct { float in; uint8_t want; } cases[] = {
        {0.0f, 0}, {1.0f, 255}, {0.5f, 128}, {0.25f, 64}, {10.0f / 255.0f, 10},
        {-1.0f, 0}, {2.0f, 255}, {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(to_color8(Color{c.in, c.in, c.in, c.in}).r, c.want);
    }
}

TEST(DrawList, RecordsShapesInCallOrder) {
    DrawList dl;
    fill_rect(dl, 10, 20, 30, 40, FILL_GREEN);
    stroke_circle(dl, 5, 6, 10, 2, FILL_RED);
    draw_line(dl, 0, 0, 10, 0, 2, FILL_RED);
    ASSERT_EQ(dl.shapes.size(), 3u);
    EXPECT_EQ(dl.shapes[0].kind, ShapeKind::Rect);
    // The 0.5 alpha of FILL_GREEN rounds to 128.
    EXPECT_EQ(dl.shapes[0].color, (Color8{0, 255, 0, 128}));
    EXPECT_EQ(dl.shapes[0].p[2], 30.0f);
    EXPECT_EQ(dl.shapes[1].kind, ShapeKind::Ring);
    EXPECT_EQ(dl.shapes[1].p[2], 9.0f);   // inner radius
    EXPECT_EQ(dl.shapes[1].p[3], 11.0f);  // outer radius
    EXPECT_EQ(dl.shapes[2].kind, ShapeKind::Quad);
    // A horizontal line of thickness 2 moves y by +1 on the first corner and by -1 on the last.
    EXPECT_EQ(dl.shapes[2].p[1], 1.0f);  // offset half the thickness across the line
    EXPECT_EQ(dl.shapes[2].p[7], -1.0f);
}

TEST(DrawList, ClearBackgroundDropsEarlierShapes) {
    DrawList dl;
    fill_rect(dl, 0, 0, 1, 1, FILL_RED);
    clear_background(dl, FILL_GREEN);
    EXPECT_TRUE(dl.shapes.empty());
    EXPECT_EQ(dl.clear_color.a, 0.5f);
}

TEST(DrawList, OutlineThickerThanHalfTheRectFillsIt) {
    DrawList dl;
    // 2 × 5 reaches the width of 10, so a fill is recorded. With 1.5 the bands leave room, so an
    // outline is recorded.
    stroke_rect(dl, 0, 0, 10, 10, 5, FILL_RED);
    stroke_rect(dl, 0, 0, 10, 10, 1.5f, FILL_RED);
    EXPECT_EQ(dl.shapes[0].kind, ShapeKind::Rect);
    EXPECT_EQ(dl.shapes[1].kind, ShapeKind::RectOutline);
}

TEST(DrawList, DegenerateLineDrawsNothing) {
    DrawList dl;
    draw_line(dl, 5, 5, 5, 5, 3, FILL_RED);
    EXPECT_TRUE(dl.shapes.empty());
}

TEST(Mesh, ShapesWithoutTextureShareOneCommand) {
    DrawList dl;
    fill_rect(dl, 10, 20, 30, 40, FILL_RED);
    fill_circle(dl, 50, 50, 10, FILL_GREEN);
    stroke_rect(dl, 0, 0, 20, 20, 1, FILL_RED);
    Mesh m;
    build_mesh(dl, m);
    // No shape here has a texture, so all three share one command.
    ASSERT_EQ(m.cmds.size(), 1u);
    EXPECT_EQ(m.cmds[0].texture, NO_TEXTURE);
    EXPECT_EQ(m.cmds[0].vtx_count, m.vertices.size());
    EXPECT_EQ(m.cmds[0].idx_count, m.indices.size());
    // The counts are 4 for the rectangle, centre plus rim for the circle and 16 for the four bands
    // of the outline.
    EXPECT_EQ(m.vertices.size(), 4u + (1u + static_cast<uint32_t>(circle_segments(10))) + 16u);
    for (int32_t i : m.indices) EXPECT_LT(static_cast<uint32_t>(i), m.cmds[0].vtx_count);
    // Vertex 2 is the first rectangle's bottom-right corner, at (10 + 30, 20 + 40).
    EXPECT_EQ(m.vertices[2].x, 40.0f);
    EXPECT_EQ(m.vertices[2].y, 60.0f);
}

TEST(Mesh, TextureChangeStartsNewCommandWithLocalIndices) {
    DrawList dl;
    fill_rect(dl, 0, 0, 1, 1, FILL_RED);
    draw_glyph(dl, 0, 0, 0, 4, 4, 0, 0, 1, 1, FILL_RED);
    fill_rect(dl, 0, 0, 1, 1, FILL_RED);
    Mesh m;
    build_mesh(dl, m);
    // Switching to texture 0 and back starts two more commands, at vertex offsets 4 and 8.
    ASSERT_EQ(m.cmds.size(), 3u);
    EXPECT_EQ(m.cmds[1].texture, 0);
    EXPECT_EQ(m.cmds[1].vtx_offset, 4u);
    EXPECT_EQ(m.cmds[2].vtx_offset, 8u);
    // Vertex 6 is the glyph's third corner, which carries u1 = 1.
    EXPECT_EQ(m.vertices[6].u, 1.0f);
    for (const DrawCmd& cmd : m.cmds) {
        for (uint32_t k = 0; k < cmd.idx_count; ++k) {
            EXPECT_LT(static_cast<uint32_t>(m.indices[cmd.idx_offset + k]), cmd.vtx_count);
        }
    }
}

TEST(Mesh, CircleSegmentsGrowWithRadius) {
    EXPECT_EQ(circle_segments(0.0f), 8);
    EXPECT_EQ(circle_segments(-3.0f), 8);
    EXPECT_LT(circle_segments(10.0f), circle_segments(100.0f));
    // A huge radius hits the cap of 64, and NaN is expected to fall to the floor of 8.
    EXPECT_EQ(circle_segments(1e9f), 64);
    EXPECT_EQ(circle_segments(std::numeric_limits<float>::quiet_NaN()), 8);
}

}  // namespace
}  // namespace quill
