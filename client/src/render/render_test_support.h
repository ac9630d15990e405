// Test helpers for the world renderers: a hand-made frame, a small match and lookups by colour in the draw list.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "control/camera.h"
#include "platform/ui.h"
#include "render/player_colors.h"
#include "sim/state_test_fixture.h"

namespace quill::testing_render {

// No seat map: seats take the colours of their player ids.
inline const SeatMap NO_SEATS = std::nullopt;

// A frame of the given window size with an empty draw list.
inline Ui frame(float w = 1200.0f, float h = 800.0f) {
    Ui ui;
    ui.width = w;
    ui.height = h;
    return ui;
}

// The camera point at the middle of the view band, 1 pixel per world unit: world (x, y)
// lands on (600 + x - cx, 336 + y - cy) in a 1,200 x 800 window.
inline Camera camera_at(float x, float y, float zoom = 1.0f) { return Camera{x, y, zoom, 160.0f}; }

// A visibility grid for the 125 x 125 test map, every byte `value`.
inline std::vector<uint8_t> grid(uint8_t value) { return std::vector<uint8_t>(125 * 125, value); }

inline std::vector<const Shape*> shapes_of(const DrawList& dl, ShapeKind kind, Color c) {
    const Color8 want = to_color8(c);
    std::vector<const Shape*> out;
    for (const Shape& s : dl.shapes)
        if (s.kind == kind && s.color == want) out.push_back(&s);
    return out;
}

inline size_t count_of(const DrawList& dl, ShapeKind kind, Color c) { return shapes_of(dl, kind, c).size(); }

inline size_t count_color(const DrawList& dl, Color c) {
    const Color8 want = to_color8(c);
    size_t n = 0;
    for (const Shape& s : dl.shapes) n += s.color == want ? 1 : 0;
    return n;
}

// A ring recorded by stroke_circle(r, thickness): its radius is the middle of the band.
inline float ring_radius(const Shape& s) { return (s.p[2] + s.p[3]) * 0.5f; }

// No shape has a negative or non-finite extent (a position may be anything).
inline void expect_no_negative_sizes(const DrawList& dl) {
    for (size_t i = 0; i < dl.shapes.size(); ++i) {
        const Shape& s = dl.shapes[i];
        SCOPED_TRACE(::testing::Message() << "shape " << i << " kind " << static_cast<int>(s.kind));
        switch (s.kind) {
            case ShapeKind::Rect:
            case ShapeKind::RectOutline:
            case ShapeKind::Glyph:
                EXPECT_GE(s.p[2], 0.0f);
                EXPECT_GE(s.p[3], 0.0f);
                break;
            case ShapeKind::Circle:
                EXPECT_GE(s.p[2], 0.0f);
                break;
            case ShapeKind::Ring:
                EXPECT_GE(s.p[2], 0.0f);
                EXPECT_GE(s.p[3], s.p[2]);
                break;
            case ShapeKind::Triangle:
            case ShapeKind::Quad:
                break;
        }
    }
}

}  // namespace quill::testing_render
