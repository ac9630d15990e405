// Colours of the spectator's panels, written as 8-bit components like the rest of their layout.
#pragma once

#include "platform/color.h"

namespace quill {

constexpr Color rgb8(int r, int g, int b, int a = 255) {
    return Color{static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f, static_cast<float>(b) / 255.0f,
                 static_cast<float>(a) / 255.0f};
}

inline constexpr Color SPECTATOR_WHITE{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr Color SPECTATOR_GREY{0.5f, 0.5f, 0.5f, 1.0f};
inline constexpr Color SPECTATOR_BACKGROUND = rgb8(10, 10, 15);
inline constexpr Color OUTCOME_GREEN = rgb8(80, 210, 100);
inline constexpr Color OUTCOME_RED = rgb8(220, 80, 80);

}  // namespace quill
