// One frame's drawing: shapes and glyphs recorded in order, drawn later by the window.
#include "platform/draw_list.h"

#include <algorithm>
#include <cmath>

#include "core/f32.h"

namespace quill {
namespace {

// Full turn in radians, used to place circle and ring vertices.
constexpr float TWO_PI = 6.28318530718f;

// Params fill `p` from the front and the unused slots stay 0. Callers pass at most eight values,
// the size of `p`. The colour is converted to bytes here, at record time.
void push(DrawList& dl, ShapeKind kind, Color c, std::initializer_list<float> params,
          int32_t texture = NO_TEXTURE) {
    Shape s;
    s.kind = kind;
    s.color = to_color8(c);
    s.texture = texture;
    std::copy(params.begin(), params.end(), s.p.begin());
    dl.shapes.push_back(s);
}

// Tessellation: returns the base index (relative to the current command) for nv new vertices.
int32_t reserve(Mesh& m, int32_t texture, uint32_t nv, uint32_t ni) {
    // A new command starts when the mesh is empty or the texture changes. Its offsets are the
    // current absolute sizes, so `base` counts from that command's first vertex. Example: a glyph
    // after a 4-vertex rectangle gets vtx_offset 4 and base 0. Callers must then append exactly nv
    // vertices and ni indices.
    if (m.cmds.empty() || m.cmds.back().texture != texture) {
        DrawCmd cmd;
        cmd.texture = texture;
        cmd.vtx_offset = static_cast<uint32_t>(m.vertices.size());
        cmd.idx_offset = static_cast<uint32_t>(m.indices.size());
        m.cmds.push_back(cmd);
    }
    DrawCmd& cmd = m.cmds.back();
    const auto base = static_cast<int32_t>(cmd.vtx_count);
    cmd.vtx_count += nv;
    cmd.idx_count += ni;
    return base;
}

// Untextured shapes leave u and v at 0.
void vtx(Mesh& m, float x, float y, Color8 c, float u = 0.0f, float v = 0.0f) {
    m.vertices.push_back(Vertex{x, y, c, u, v});
}

void tri(Mesh& m, int32_t a, int32_t b, int32_t c) {
    m.indices.push_back(a);
    m.indices.push_back(b);
    m.indices.push_back(c);
}

// The corners are split as a fan from corner 0, into (0,1,2) and (0,2,3), which covers any convex
// quadrilateral given in order around it.
void mesh_quad(Mesh& m, const std::array<float, 8>& p, Color8 c) {
    const int32_t b = reserve(m, NO_TEXTURE, 4, 6);
    for (int i = 0; i < 4; ++i) vtx(m, p[2 * i], p[2 * i + 1], c);
    tri(m, b, b + 1, b + 2);
    tri(m, b, b + 2, b + 3);
}

void mesh_rect(Mesh& m, float x, float y, float w, float h, Color8 c) {
    // Corners go top-left, top-right, bottom-right, bottom-left.
    mesh_quad(m, {x, y, x + w, y, x + w, y + h, x, y + h}, c);
}

void mesh_ring(Mesh& m, float cx, float cy, float r_in, float r_out, Color8 c) {
    // The segment count comes from the outer radius, so thick rings get as many segments as a
    // circle of that size.
    const int n = circle_segments(r_out);
    const int32_t b = reserve(m, NO_TEXTURE, static_cast<uint32_t>(2 * n), static_cast<uint32_t>(6 * n));
    for (int i = 0; i < n; ++i) {
        const float a = TWO_PI * static_cast<float>(i) / static_cast<float>(n);
        const float ca = std::cos(a);
        const float sa = std::sin(a);
        // Vertices alternate outer and inner, so segment i uses vertices 2i and 2i+1.
        vtx(m, cx + r_out * ca, cy + r_out * sa, c);
        vtx(m, cx + r_in * ca, cy + r_in * sa, c);
    }
    for (int i = 0; i < n; ++i) {
        const int32_t o0 = b + 2 * i;
        // The modulo joins the last segment back to the first vertex pair, closing the ring.
        const int32_t o1 = b + 2 * ((i + 1) % n);
        tri(m, o0, o1, o1 + 1);
        tri(m, o0, o1 + 1, o0 + 1);
    }
}

void mesh_circle(Mesh& m, float cx, float cy, float r, Color8 c) {
    const int n = circle_segments(r);
    // The centre is vertex b and the rim is b+1 to b+n. Each triangle fans from the centre, and
    // the modulo closes the last one onto b+1.
    const int32_t b = reserve(m, NO_TEXTURE, static_cast<uint32_t>(n + 1), static_cast<uint32_t>(3 * n));
    vtx(m, cx, cy, c);
    for (int i = 0; i < n; ++i) {
        const float a = TWO_PI * static_cast<float>(i) / static_cast<float>(n);
        vtx(m, cx + r * std::cos(a), cy + r * std::sin(a), c);
    }
    for (int i = 0; i < n; ++i) tri(m, b, b + 1 + i, b + 1 + (i + 1) % n);
}

}  // namespace

Color8 to_color8(Color c) {
    // Values are clamped to 0..1, scaled and rounded half up. Example: 0.5 gives 128 and 0.25
    // gives 64. std::clamp passes NaN through unchanged.
    auto byte = [](float v) { return sat_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return Color8{byte(c.r), byte(c.g), byte(c.b), byte(c.a)};
}

int circle_segments(float r) {
    // The count is four times the square root of the radius before conversion. Example: r = 10
    // gives about 12.6 and r = 100 gives 40, while any r from 256 upward reaches the cap of 64. A
    // negative r becomes 0 and so gets 8.
    return std::clamp(sat_cast<int>(std::sqrt(std::max(r, 0.0f)) * 4.0f), 8, 64);
}

// vector::clear keeps capacity, and clear_color is left untouched.
void reset_draw_list(DrawList& dl) {
    dl.shapes.clear();
    dl.texts.clear();
}

void clear_background(DrawList& dl, Color c) {
    // Texts are dropped along with the shapes.
    reset_draw_list(dl);
    dl.clear_color = c;
}

void fill_rect(DrawList& dl, float x, float y, float w, float h, Color c) {
    push(dl, ShapeKind::Rect, c, {x, y, w, h});
}

void stroke_rect(DrawList& dl, float x, float y, float w, float h, float thickness, Color c) {
    // A negative thickness counts as 0. When the two bands would meet or overlap, a plain fill is
    // recorded instead. Example: on a 10 by 10 rectangle, 5 fills and 1.5 gives an outline.
    const float t = std::max(thickness, 0.0f);
    if (2.0f * t >= w || 2.0f * t >= h) {
        fill_rect(dl, x, y, w, h, c);
        return;
    }
    push(dl, ShapeKind::RectOutline, c, {x, y, w, h, t});
}

void fill_circle(DrawList& dl, float cx, float cy, float r, Color c) {
    push(dl, ShapeKind::Circle, c, {cx, cy, r});
}

void stroke_circle(DrawList& dl, float cx, float cy, float r, float thickness, Color c) {
    // Example: r = 10 with thickness 2 gives radii 9 and 11. The inner radius never goes below 0.
    const float half = std::max(thickness, 0.0f) * 0.5f;
    push(dl, ShapeKind::Ring, c, {cx, cy, std::max(r - half, 0.0f), r + half});
}

void fill_triangle(DrawList& dl, float x1, float y1, float x2, float y2, float x3, float y3, Color c) {
    push(dl, ShapeKind::Triangle, c, {x1, y1, x2, y2, x3, y3});
}

void stroke_triangle(DrawList& dl, float x1, float y1, float x2, float y2, float x3, float y3,
                     float thickness, Color c) {
    // Each edge is its own line quad, so the corners are not joined or mitred.
    draw_line(dl, x1, y1, x2, y2, thickness, c);
    draw_line(dl, x2, y2, x3, y3, thickness, c);
    draw_line(dl, x3, y3, x1, y1, thickness, c);
}

void draw_line(DrawList& dl, float x1, float y1, float x2, float y2, float thickness, Color c) {
    const float dx = x2 - x1;
    const float dy = y2 - y1;
    const float len = std::sqrt(dx * dx + dy * dy);
    // The negated test rejects both zero and NaN lengths, since the normal would divide by them.
    if (!(len > 0.0f)) return;
    const float half = std::max(thickness, 0.0f) * 0.5f;
    // The unit normal (-dy, dx) is scaled to half the thickness. Example: (0,0) to (10,0) with
    // thickness 2 gives corners (0,1), (10,1), (10,-1) and (0,-1).
    const float nx = -dy / len * half;
    const float ny = dx / len * half;
    push(dl, ShapeKind::Quad, c, {x1 + nx, y1 + ny, x2 + nx, y2 + ny, x2 - nx, y2 - ny, x1 - nx, y1 - ny});
}

void draw_glyph(DrawList& dl, int32_t texture, float x, float y, float w, float h,
                float u0, float v0, float u1, float v1, Color c) {
    push(dl, ShapeKind::Glyph, c, {x, y, w, h, u0, v0, u1, v1}, texture);
}

void build_mesh(const DrawList& dl, Mesh& m) {
    // The output is emptied first, so a reused Mesh carries nothing from the previous frame.
    m.vertices.clear();
    m.indices.clear();
    m.cmds.clear();
    for (const Shape& s : dl.shapes) {
        const auto& p = s.p;
        switch (s.kind) {
            case ShapeKind::Rect:
                mesh_rect(m, p[0], p[1], p[2], p[3], s.color);
                break;
            case ShapeKind::RectOutline: {
                // The top and bottom bands span the full width, while the side bands fit between
                // them with height h - 2t. No pixel is blended twice, and the outline takes 16
                // vertices.
                const float x = p[0], y = p[1], w = p[2], h = p[3], t = p[4];
                mesh_rect(m, x, y, w, t, s.color);
                mesh_rect(m, x, y + h - t, w, t, s.color);
                mesh_rect(m, x, y + t, t, h - 2.0f * t, s.color);
                mesh_rect(m, x + w - t, y + t, t, h - 2.0f * t, s.color);
                break;
            }
            case ShapeKind::Circle:
                mesh_circle(m, p[0], p[1], p[2], s.color);
                break;
            case ShapeKind::Ring:
                mesh_ring(m, p[0], p[1], p[2], p[3], s.color);
                break;
            case ShapeKind::Triangle: {
                const int32_t b = reserve(m, NO_TEXTURE, 3, 3);
                for (int i = 0; i < 3; ++i) vtx(m, p[2 * i], p[2 * i + 1], s.color);
                tri(m, b, b + 1, b + 2);
                break;
            }
            case ShapeKind::Quad:
                mesh_quad(m, p, s.color);
                break;
            case ShapeKind::Glyph: {
                const int32_t b = reserve(m, s.texture, 4, 6);
                // (u0, v0) maps to the top-left corner, u1 to the right edge and v1 to the bottom
                // edge.
                vtx(m, p[0], p[1], s.color, p[4], p[5]);
                vtx(m, p[0] + p[2], p[1], s.color, p[6], p[5]);
                vtx(m, p[0] + p[2], p[1] + p[3], s.color, p[6], p[7]);
                vtx(m, p[0], p[1] + p[3], s.color, p[4], p[7]);
                tri(m, b, b + 1, b + 2);
                tri(m, b, b + 2, b + 3);
                break;
            }
        }
    }
}

}  // namespace quill
