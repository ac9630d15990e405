// A stand-in page for screens that later work fills in: a title, a note and a way back.
#pragma once

#include <string_view>

#include "platform/ui.h"

namespace quill {

// Draws the page; true when the player asks to go back (the Back button or Escape).
bool draw_placeholder_screen(Ui& ui, std::string_view title);

}  // namespace quill
