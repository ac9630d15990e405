// The in-match pause panel.
#include "hud/pause_menu.h"

#include "hud/hud_style.h"
#include "ui/widgets.h"

namespace quill {
namespace {

// Panel and button sizes; every other position in the menu is an offset from the panel corner.
constexpr float PAUSE_PANEL_W = 320.0f;
constexpr float PAUSE_PANEL_H = 220.0f;
constexpr float PAUSE_BUTTON_W = 200.0f;
constexpr float PAUSE_BUTTON_H = 44.0f;
constexpr Color PAUSE_DIM{0.0f, 0.0f, 0.0f, 0.6f};
constexpr Color RESIGN_FILL{0.25f, 0.1f, 0.1f, 1.0f};
constexpr Color RESIGN_FILL_HOVER{0.4f, 0.15f, 0.15f, 1.0f};
constexpr Color RESIGN_EDGE{0.4f, 0.2f, 0.2f, 1.0f};
constexpr Color RESIGN_EDGE_HOVER{1.0f, 0.3f, 0.3f, 1.0f};
constexpr Color RESIGN_LABEL{1.0f, 0.4f, 0.4f, 1.0f};

// Centres horizontally within [x, x + w] by the measured width at that size; y is used unchanged
// as the text position.
void draw_centred_in(Ui& ui, std::string_view text, float x, float w, float y, float size, Color c) {
    draw_text(ui, text, x + (w - measure_text(ui, text, size).width) / 2.0f, y, size, c);
}

}  // namespace

PauseMenuChoice draw_pause_menu(Ui& ui) {
    // At 1200 x 800 the corner is ((1200 - 320) / 2, (800 - 220) / 2) = (440, 290). A window
    // smaller than the panel gives a negative corner.
    const float px = (ui.width - PAUSE_PANEL_W) / 2.0f;
    const float py = (ui.height - PAUSE_PANEL_H) / 2.0f;
    // The dimmer covers the whole window before the panel, so what lies below shows through 60%
    // black.
    fill_rect(ui.dl, 0.0f, 0.0f, ui.width, ui.height, PAUSE_DIM);
    fill_rect(ui.dl, px, py, PAUSE_PANEL_W, PAUSE_PANEL_H, HUD_PANEL_FILL);
    stroke_rect(ui.dl, px, py, PAUSE_PANEL_W, PAUSE_PANEL_H, 2.0f, HUD_EDGE);
    draw_centred_in(ui, "PAUSED", px, PAUSE_PANEL_W, py + 45.0f, 28.0f, HUD_LIGHT);

    // Resume uses the shared menu button at py + 75. Resign, 56 pixels lower, is drawn here by
    // hand so it can use its red hover colours.
    if (draw_menu_button(ui, "Resume Game", px + 60.0f, py + 75.0f, PAUSE_BUTTON_W, PAUSE_BUTTON_H))
        return PauseMenuChoice::Resume;

    const float rx = px + 60.0f;
    const float ry = py + 131.0f;
    const bool over = mouse_in_rect(ui, rx, ry, PAUSE_BUTTON_W, PAUSE_BUTTON_H);
    fill_rect(ui.dl, rx, ry, PAUSE_BUTTON_W, PAUSE_BUTTON_H, over ? RESIGN_FILL_HOVER : RESIGN_FILL);
    stroke_rect(ui.dl, rx, ry, PAUSE_BUTTON_W, PAUSE_BUTTON_H, 1.5f, over ? RESIGN_EDGE_HOVER : RESIGN_EDGE);
    const TextDimensions d = measure_text(ui, "Resign", 20.0f);
    // Centres the label vertically at (44 + offset_y) / 2 below the button top, using the measured
    // text offset.
    draw_text(ui, "Resign", rx + (PAUSE_BUTTON_W - d.width) / 2.0f, ry + (PAUSE_BUTTON_H + d.offset_y) / 2.0f, 20.0f,
              RESIGN_LABEL);
    // Returning here leaves the "Press Esc to resume" hint undrawn for that frame.
    if (over && mouse_pressed(ui, MouseButton::Left)) return PauseMenuChoice::Resign;

    draw_centred_in(ui, "Press Esc to resume", px, PAUSE_PANEL_W, py + 200.0f, 15.0f, HUD_GREY);
    return PauseMenuChoice::StayOpen;
}

}  // namespace quill
