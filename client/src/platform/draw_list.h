// One frame's drawing: shapes and glyphs recorded in order, drawn later by the window.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/color.h"

namespace quill {

enum class ShapeKind : uint8_t {
    Rect,         // x, y, w, h
    RectOutline,  // x, y, w, h, thickness (the band lies inside the rectangle)
    Circle,       // cx, cy, r
    Ring,         // cx, cy, inner r, outer r
    Triangle,     // x1, y1, x2, y2, x3, y3
    Quad,         // four corners in order around a convex quadrilateral (thick lines)
    Glyph,        // x, y, w, h on screen; u0, v0, u1, v1 in the atlas page `texture`
};

inline constexpr int32_t NO_TEXTURE = -1;

// Plain bytes without implicit padding, so two frames can be compared with memcmp.
struct Shape {
    Color8 color;
    int32_t texture = NO_TEXTURE;
    ShapeKind kind = ShapeKind::Rect;
    uint8_t pad[3] = {0, 0, 0};
    std::array<float, 8> p{};
};

// A text as it was asked for (its glyphs are among the shapes): lets tests and tools read
// what a frame says and where, without looking at pixels.
struct TextRun {
    std::string text;
    float x = 0.0f, y = 0.0f;  // baseline start
    float size = 0.0f;
    Color8 color;
    std::size_t first_shape = 0;  // index of its first glyph in `shapes`
    bool mono = false;            // drawn in the monospaced face
};

// Shapes are drawn in call order (later ones on top) with alpha blending. Coordinates
// are logical window pixels from the top-left corner.
struct DrawList {
    Color clear_color{0.0f, 0.0f, 0.0f, 1.0f};
    std::vector<Shape> shapes;
    std::vector<TextRun> texts;
};

// Empties the list for a new frame; keeps the clear colour and the allocation.
void reset_draw_list(DrawList& dl);

// Clears the window: everything recorded so far this frame is dropped.
void clear_background(DrawList& dl, Color c);

void fill_rect(DrawList& dl, float x, float y, float w, float h, Color c);
// The outline lies inside the rectangle, `thickness` wide.
void stroke_rect(DrawList& dl, float x, float y, float w, float h, float thickness, Color c);
void fill_circle(DrawList& dl, float cx, float cy, float r, Color c);
// The ring is `thickness` wide, centred on the radius.
void stroke_circle(DrawList& dl, float cx, float cy, float r, float thickness, Color c);
void fill_triangle(DrawList& dl, float x1, float y1, float x2, float y2, float x3, float y3, Color c);
void stroke_triangle(DrawList& dl, float x1, float y1, float x2, float y2, float x3, float y3,
                     float thickness, Color c);
// A segment `thickness` wide, centred on the line, with square-cut ends.
void draw_line(DrawList& dl, float x1, float y1, float x2, float y2, float thickness, Color c);
// A glyph from an atlas page: screen rectangle and atlas coordinates 0..1.
void draw_glyph(DrawList& dl, int32_t texture, float x, float y, float w, float h,
                float u0, float v0, float u1, float v1, Color c);

// --- Triangles for GPU renderers ---

// Same layout as the renderer's vertex (position, 8-bit colour, texture coordinate).
struct Vertex {
    float x = 0.0f, y = 0.0f;
    Color8 color;
    float u = 0.0f, v = 0.0f;
};

// A run of triangles that share one texture; indices are relative to vtx_offset.
struct DrawCmd {
    int32_t texture = NO_TEXTURE;
    uint32_t vtx_offset = 0;
    uint32_t vtx_count = 0;
    uint32_t idx_offset = 0;
    uint32_t idx_count = 0;
};

struct Mesh {
    std::vector<Vertex> vertices;
    std::vector<int32_t> indices;
    std::vector<DrawCmd> cmds;
};

// Tessellates the shapes in order; consecutive shapes with the same texture share a command.
void build_mesh(const DrawList& dl, Mesh& out);

// Segments used for a circle of radius r: more for larger circles, 8 to 64.
int circle_segments(float r);

}  // namespace quill
