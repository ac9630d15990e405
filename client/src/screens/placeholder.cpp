// A stand-in page for screens that later work fills in: a title, a note and a way back.
#include "screens/placeholder.h"

#include "screens/palette.h"
#include "screens/widgets.h"

namespace quill {

bool draw_placeholder_screen(Ui& ui, std::string_view title) {
    clear_background(ui, MENU_BACKGROUND);
    const float w = ui.width;
    const float h = ui.height;
    const TextDimensions t = measure_text(ui, title, 40);
    draw_text(ui, title, w / 2.0f - t.width / 2.0f, 0.28f * h, 40, TEXT_LIGHT);
    constexpr std::string_view NOTE = "Not available in this build yet.";
    const TextDimensions n = measure_text(ui, NOTE, 18);
    draw_text(ui, NOTE, w / 2.0f - n.width / 2.0f, 0.28f * h + 40.0f, 18, TEXT_DIM);
    const bool back = draw_menu_button(ui, "Back", w / 2.0f - 150.0f, 0.42f * h + 124.0f, 300.0f, 50.0f);
    return back || key_pressed(ui, Key::Escape);
}

}  // namespace quill
