// Text centred across the window at a baseline, as the menu-style screens draw their titles.
#include "ui/centred_text.h"

#include <algorithm>
#include <string>

#include "ui/fit_text.h"

namespace quill {

void draw_centred_text(Ui& ui, std::string_view text, float baseline, float size, Color c) {
    draw_centred_text_within(ui, text, baseline, size, c, ui.width);
}

void draw_centred_text_within(Ui& ui, std::string_view text, float baseline, float size, Color c, float max_width) {
    const float box = std::min(max_width, ui.width - 2.0f * CENTRED_TEXT_MARGIN);
    const std::string shown = fit_text(ui.text, text, size, box);
    const TextDimensions d = measure_text(ui, shown, size);
    draw_text(ui, shown, ui.width / 2.0f - d.width / 2.0f, baseline, size, c);
}

}  // namespace quill
