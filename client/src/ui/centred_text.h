// Text centred across the window at a baseline, as the menu-style screens draw their titles.
#pragma once

#include <string_view>

#include "platform/ui.h"

namespace quill {

void draw_centred_text(Ui& ui, std::string_view text, float baseline, float size, Color c);

}  // namespace quill
