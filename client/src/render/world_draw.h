// What every world-drawing function shares: the frame's screen transform, culling, health bars and colours.
#pragma once

#include <algorithm>

#include "control/camera.h"
#include "platform/color.h"
#include "platform/draw_list.h"
#include "sim/entity.h"

namespace quill {

inline constexpr Color HEALTH_BAR_BACK{0.31f, 0.31f, 0.31f, 1.0f};
inline constexpr Color HEALTH_BAR_GREEN{0.0f, 0.89f, 0.19f, 1.0f};
inline constexpr Color HEALTH_BAR_YELLOW{0.99f, 0.98f, 0.0f, 1.0f};
inline constexpr Color HEALTH_BAR_RED{0.9f, 0.16f, 0.22f, 1.0f};
inline constexpr Color SELECTION_OUTLINE{1.0f, 1.0f, 0.3f, 1.0f};
inline constexpr Color UNIT_OUTLINE{0.0f, 0.0f, 0.0f, 1.0f};

// The camera transform for one window size, worked out once per draw call. Same operations
// in the same order as world_to_screen, so both give the same bits.
struct WorldToScreen {
    Camera cam;
    float sw = 0.0f;  // window size, logical pixels
    float sh = 0.0f;
    float half_w = 0.0f;
    float band_mid = 0.0f;

    WorldToScreen(const Camera& c, float width, float height)
        : cam(c), sw(width), sh(height), half_w(width * 0.5f), band_mid(view_band_centre_y(c, height)) {}

    ScreenPoint at(Position p) const { return {(p.x - cam.x) * cam.zoom + half_w, (p.y - cam.y) * cam.zoom + band_mid}; }
    // A world length in pixels (the ·z sizes).
    float z(float world) const { return world * cam.zoom; }
    // Whether anything within `reach` pixels of p can land in the window. NaN and huge
    // points fail the test, so they are dropped before any shape is recorded.
    bool near_window(ScreenPoint p, float reach) const {
        return p.x + reach >= 0.0f && p.x - reach <= sw && p.y + reach >= 0.0f && p.y - reach <= sh;
    }
};

// Alpha replaced, colour kept.
constexpr Color with_alpha(Color c, float a) { return Color{c.r, c.g, c.b, a}; }

// Bar fill width fraction: NaN and out-of-range values never give a negative or oversized bar.
inline float bar_fill_fraction(float fraction) {
    if (!(fraction > 0.0f)) return 0.0f;
    return std::min(fraction, 1.0f);
}

// Green above one half, yellow above one quarter, red below.
inline Color health_color(float fraction) {
    if (fraction > 0.5f) return HEALTH_BAR_GREEN;
    if (fraction > 0.25f) return HEALTH_BAR_YELLOW;
    return HEALTH_BAR_RED;
}

// Background over the full width, then the filled part from the same corner.
inline void draw_health_bar(DrawList& dl, float x, float y, float w, float h, float fraction, Color fill) {
    fill_rect(dl, x, y, w, h, HEALTH_BAR_BACK);
    fill_rect(dl, x, y, bar_fill_fraction(fraction) * w, h, fill);
}

// Saturating u32 difference: a tick stamped in the future reads as age 0.
constexpr uint32_t ticks_since(uint32_t now, uint32_t then) { return now >= then ? now - then : 0; }

}  // namespace quill
