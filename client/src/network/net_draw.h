// What the network screens share for drawing: byte colours and centred text.
#pragma once

#include <string_view>

#include "platform/color.h"
#include "platform/ui.h"
#include "ui/palette.h"

namespace quill {

inline constexpr Color NET_WHITE{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr Color NET_GREY{0.5f, 0.5f, 0.5f, 1.0f};
inline constexpr Color NET_LIGHT{0.85f, 0.85f, 0.85f, 1.0f};
inline constexpr Color NET_YELLOW{1.0f, 1.0f, 0.3f, 1.0f};
// Outlines of the pre-game panels, the minimap and a raise box out of focus.
inline constexpr Color NET_EDGE{0.3f, 0.3f, 0.35f, 1.0f};

// Text whose measured width is centred on cx, baseline at y.
inline void draw_text_centred(Ui& ui, std::string_view text, float cx, float y, float size, Color c) {
    draw_text(ui, text, cx - measure_text(ui, text, size).width / 2.0f, y, size, c);
}

// Text whose measured width ends at right_x, baseline at y.
inline void draw_text_right(Ui& ui, std::string_view text, float right_x, float y, float size, Color c) {
    draw_text(ui, text, right_x - measure_text(ui, text, size).width, y, size, c);
}

}  // namespace quill
