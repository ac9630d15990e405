// Text centred across the window at a baseline, as the menu-style screens draw their titles.
#pragma once

#include <string_view>

#include "platform/ui.h"

namespace quill {

// What a centred text leaves free at each side of the window.
inline constexpr float CENTRED_TEXT_MARGIN = 20.0f;

// Centred on the window, cut with "..." (ui/fit_text.h) to the window less its margins, so no
// text, a service's least of all, runs off either edge.
void draw_centred_text(Ui& ui, std::string_view text, float baseline, float size, Color c);

// Centred on the window, cut with "..." to `max_width` (and to the window less its margins).
void draw_centred_text_within(Ui& ui, std::string_view text, float baseline, float size, Color c, float max_width);

}  // namespace quill
