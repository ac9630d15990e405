// Immediate-mode buttons: each draws itself and reports a click in the same call.
#include "ui/widgets.h"

#include "ui/palette.h"

namespace quill {
namespace {

// Centres horizontally on the measured width. The text's y is the box's top plus half of the
// height plus the measured offset_y, so the label sits by its measured dimensions rather than by
// its size alone.
void centred_label(Ui& ui, std::string_view label, float x, float y, float w, float h, float size) {
    const TextDimensions d = measure_text(ui, label, size);
    draw_text(ui, label, x + (w - d.width) / 2.0f, y + (h + d.offset_y) / 2.0f, size, TEXT_LIGHT);
}

}  // namespace

// The same test every drawing button below uses for its return value, for callers that draw their
// own rectangle.
bool button_clicked(const Ui& ui, float x, float y, float w, float h) {
    return mouse_in_rect(ui, x, y, w, h) && mouse_pressed(ui, MouseButton::Left);
}

bool draw_menu_button(Ui& ui, std::string_view label, float x, float y, float w, float h) {
    // Hover picks both the fill and the outline colour for this frame; the outline is 1.5 px wide.
    const bool over = mouse_in_rect(ui, x, y, w, h);
    fill_rect(ui.dl, x, y, w, h, over ? BUTTON_FILL_HOVER : BUTTON_FILL);
    stroke_rect(ui.dl, x, y, w, h, 1.5f, over ? BUTTON_OUTLINE_HIGHLIGHT : BUTTON_OUTLINE);
    centred_label(ui, label, x, y, w, h, 20.0f);
    return over && mouse_pressed(ui, MouseButton::Left);
}

bool draw_menu_button_active(Ui& ui, std::string_view label, bool active, float x, float y, float w, float h) {
    const bool over = mouse_in_rect(ui, x, y, w, h);
    // Active wins over hover for the fill, while the outline is highlighted when either holds.
    const Color fill = active ? MENU_BUTTON_FILL_ACTIVE : over ? BUTTON_FILL_HOVER : BUTTON_FILL;
    const Color outline = active || over ? BUTTON_OUTLINE_HIGHLIGHT : BUTTON_OUTLINE;
    fill_rect(ui.dl, x, y, w, h, fill);
    stroke_rect(ui.dl, x, y, w, h, 1.5f, outline);
    centred_label(ui, label, x, y, w, h, 16.0f);
    return over && mouse_pressed(ui, MouseButton::Left);
}

bool draw_button(Ui& ui, std::string_view label, std::optional<std::string_view> hotkey, bool active, float x,
                 float y, float w, float h) {
    const bool over = mouse_in_rect(ui, x, y, w, h);
    fill_rect(ui.dl, x, y, w, h, active ? BUTTON_FILL_ACTIVE : over ? BUTTON_FILL_HOVER : BUTTON_FILL);
    // The panel button's outline is always 1 px in the plain colour, whether hovered or active.
    stroke_rect(ui.dl, x, y, w, h, 1.0f, BUTTON_OUTLINE);
    // The label starts 6 px in, or 20 px in when a hotkey is drawn at x + 4. For x = 10 that gives
    // a hotkey at 14 and a label at 30, or a label at 16 without a hotkey.
    float label_x = x + 6.0f;
    if (hotkey) {
        draw_text(ui, *hotkey, x + 4.0f, y + 13.0f, 11.0f, TEXT_DIM);
        label_x = x + 20.0f;
    }
    // The baseline sits 5 px below the vertical middle: for y = 20 and h = 30 it is 40.
    draw_text(ui, label, label_x, y + h / 2.0f + 5.0f, 15.0f, TEXT_LIGHT);
    return over && mouse_pressed(ui, MouseButton::Left);
}

}  // namespace quill
