// MANAGE BOTS screen and the list of bot scripts of the bots folder.
#include "screens/bot_select.h"

#include <algorithm>

#include "app/app_state.h"
#include "screens/centred_text.h"
#include "screens/palette.h"
#include "screens/widgets.h"

namespace quill {
namespace {

constexpr float LIST_TOP = 95.0f;
constexpr float ROW_H = 40.0f;
constexpr Color DOT{0.9f, 0.8f, 0.3f, 1.0f};

}  // namespace

std::vector<BotEntry> discover_bots() {
    const std::filesystem::path dir = get_bots_dir();
    prepare_bots_folder(dir, bundled_bot_sources());
    return list_bots(dir);
}

std::optional<AppState> update_bot_select(BotSelectState& s, Ui& ui) {
    clear_background(ui, MENU_BACKGROUND);
    const float sw = ui.width;
    const float sh = ui.height;
    draw_centred_text(ui, "MANAGE BOTS", 55.0f, 32.0f, TEXT_LIGHT);
    if (key_pressed(ui, Key::Escape) || draw_menu_button(ui, "Back", 20.0f, 20.0f, 80.0f, 28.0f))
        return AppState::MainMenu{};
    if (draw_menu_button(ui, "Refresh", 110.0f, 20.0f, 100.0f, 28.0f)) s.bots = discover_bots();
    // Names that are not UTF-8 are drawn with replacement characters.
    draw_centred_text(ui, "Bots folder: " + get_bots_dir().string(), 76.0f, 14.0f, TEXT_DIM);

    if (s.bots.empty()) {
        draw_centred_text(ui, "No bots found. Drop .py bot files into the folder above.", sh / 2.0f, 16.0f, TEXT_DIM);
        return std::nullopt;
    }
    const float max_scroll = std::max(0.0f, ROW_H * static_cast<float>(s.bots.size()) - (sh - LIST_TOP));
    s.scroll = std::clamp(s.scroll - 30.0f * ui.input.wheel_y, 0.0f, max_scroll);
    const float x = sw / 2.0f - 0.4f * sw;
    for (size_t i = 0; i < s.bots.size(); ++i) {
        const float y = LIST_TOP + ROW_H * static_cast<float>(i) - s.scroll;
        if (y > sh || y + ROW_H < LIST_TOP) continue;
        fill_rect(ui.dl, x, y, 0.8f * sw, 38.0f, BUTTON_FILL);
        fill_circle(ui.dl, x + 16.0f, y + 19.0f, 5.0f, DOT);
        draw_text(ui, s.bots[i].name, x + 30.0f, y + 15.0f, 16.0f, TEXT_LIGHT);
        draw_text(ui, s.bots[i].path, x + 30.0f, y + 30.0f, 11.0f, TEXT_DIM);
    }
    return std::nullopt;
}

}  // namespace quill
