// Colours and bands shared by the heads-up display's panels.
#pragma once

#include "platform/color.h"
#include "platform/draw_list.h"
#include "render/world_draw.h"

namespace quill {

// The top bar and bottom panel share one fill, as do the panels a local match draws over them.
inline constexpr Color HUD_PANEL_FILL{0.06f, 0.06f, 0.08f, 0.94f};
inline constexpr Color HUD_BOX_FILL{0.1f, 0.1f, 0.12f, 0.8f};
inline constexpr Color HUD_EDGE{0.3f, 0.3f, 0.35f, 1.0f};
inline constexpr Color HUD_GREY{0.5f, 0.5f, 0.5f, 1.0f};
inline constexpr Color HUD_LIGHT{0.85f, 0.85f, 0.85f, 1.0f};
inline constexpr Color HUD_WHITE{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr Color HUD_GOLD{1.0f, 0.85f, 0.3f, 1.0f};
inline constexpr Color HUD_DEFEATED{0.4f, 0.4f, 0.45f, 1.0f};
inline constexpr Color HUD_HIGHLIGHT{1.0f, 1.0f, 0.3f, 1.0f};

// A building's bar in the command panel: its own darker back and softer green.
inline constexpr Color PANEL_BAR_BACK{0.2f, 0.2f, 0.2f, 1.0f};
inline constexpr Color PANEL_BAR_GREEN{0.3f, 0.8f, 0.3f, 1.0f};

inline constexpr float HUD_TOP_BAR_HEIGHT = 32.0f;
inline constexpr float HUD_PANEL_HEIGHT = 160.0f;

// hp / maximum kept within [0, 1]; a maximum below 1 (or NaN on the way) gives 0.
constexpr float health_fraction(float hp, float maximum) {
    if (!(maximum >= 1.0f)) return 0.0f;
    const float f = hp / maximum;
    if (!(f > 0.0f)) return 0.0f;
    return f < 1.0f ? f : 1.0f;
}

// A bar in the world's health colours (the panel's own green above one half where given):
// the back over the full width, then the fraction's part.
inline void draw_hud_bar(DrawList& dl, float x, float y, float w, float h, float fraction, Color back,
                         Color green = HEALTH_BAR_GREEN) {
    fill_rect(dl, x, y, w, h, back);
    fill_rect(dl, x, y, fraction * w, h, fraction > 0.5f ? green : health_color(fraction));
}

}  // namespace quill
