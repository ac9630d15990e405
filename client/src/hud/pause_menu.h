// The in-match pause panel: resume or resign.
#pragma once

#include <cstdint>

#include "platform/ui.h"

namespace quill {

// The answer of one frame of the pause menu; the values are those the match screens compare.
enum class PauseMenuChoice : uint8_t { Resume = 0, Resign = 1, StayOpen = 2 };

// Dims the window and draws the centred panel. On a click on "Resume Game" it returns at
// once, leaving the rest of the panel undrawn that frame; "Resign" likewise skips the hint.
PauseMenuChoice draw_pause_menu(Ui& ui);

}  // namespace quill
