// Colours shared by the menus and the other screens.
#pragma once

#include "platform/color.h"

namespace quill {

// A colour written on the 0-255 scale.
constexpr Color rgb255(float r, float g, float b, float a = 255.0f) {
    return Color{r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
}

inline constexpr Color MENU_BACKGROUND{10.0f / 255.0f, 10.0f / 255.0f, 15.0f / 255.0f, 1.0f};
inline constexpr Color TEXT_LIGHT{0.85f, 0.85f, 0.85f, 1.0f};
inline constexpr Color TEXT_DIM{0.5f, 0.5f, 0.5f, 1.0f};
inline constexpr Color BUTTON_FILL{0.18f, 0.18f, 0.22f, 1.0f};
inline constexpr Color BUTTON_FILL_HOVER{0.25f, 0.25f, 0.32f, 1.0f};
inline constexpr Color BUTTON_FILL_ACTIVE{0.15f, 0.35f, 0.15f, 1.0f};
// Taken lobby seats, the chosen preset: blue, unlike the green of an active panel button.
inline constexpr Color MENU_BUTTON_FILL_ACTIVE{0.15f, 0.15f, 0.35f, 1.0f};
inline constexpr Color BUTTON_OUTLINE{0.3f, 0.3f, 0.35f, 1.0f};
inline constexpr Color BUTTON_OUTLINE_HIGHLIGHT{1.0f, 1.0f, 0.3f, 1.0f};
// Betting titles and totals, a focused raise box.
inline constexpr Color HIGHLIGHT_YELLOW{1.0f, 1.0f, 0.3f, 1.0f};
inline constexpr Color TEXT_WHITE{1.0f, 1.0f, 1.0f, 1.0f};
// A raise box's text that is no whole number of chips, local or network.
inline constexpr Color RAISE_REFUSED{220.0f / 255.0f, 90.0f / 255.0f, 90.0f / 255.0f, 1.0f};
// Behind the world of a local or network match.
inline constexpr Color MATCH_BACKGROUND{10.0f / 255.0f, 10.0f / 255.0f, 15.0f / 255.0f, 1.0f};

}  // namespace quill
