// Text centred across the window at a baseline, as the menu-style screens draw their titles.
#include "ui/centred_text.h"

namespace quill {

void draw_centred_text(Ui& ui, std::string_view text, float baseline, float size, Color c) {
    const TextDimensions d = measure_text(ui, text, size);
    draw_text(ui, text, ui.width / 2.0f - d.width / 2.0f, baseline, size, c);
}

}  // namespace quill
