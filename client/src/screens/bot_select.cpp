// MANAGE BOTS screen and the list of bot scripts of the bots folder.
#include "screens/bot_select.h"

#include "screens/app_state.h"
#include "screens/list_screen.h"
#include "ui/centred_text.h"
#include "ui/palette.h"

namespace quill {
namespace {

// Rows start at y = 95, under the folder line at 76. Each row is 40 tall, and its 38-high fill
// leaves a 2 px gap.
constexpr float BOT_LIST_TOP = 95.0f;
constexpr float BOT_ROW_H = 40.0f;
constexpr Color DOT{0.9f, 0.8f, 0.3f, 1.0f};

}  // namespace

// Fills and lists the folder on the calling thread.
std::vector<BotEntry> discover_bots() {
    const std::filesystem::path dir = get_bots_dir();
    prepare_bots_folder(dir, bundled_bot_sources());
    return list_bots(dir);
}

BotSelectState open_bot_select() {
    BotSelectState s;
    s.scan = start_bots_scan();
    return s;
}

std::optional<AppState> update_bot_select(BotSelectState& s, Ui& ui) {
    const float sw = ui.width;
    const float sh = ui.height;
    switch (draw_list_screen_top(ui, "MANAGE BOTS")) {
        case ListScreenAction::Back: return AppState::MainMenu{};
        // Refresh replaces the scan; the old list stays until the new one is taken.
        case ListScreenAction::Refresh: s.scan = start_bots_scan(); break;
        case ListScreenAction::None: break;
    }
    // The folder's path is only returned once the scan's list is taken into `s.bots`.
    if (std::optional<std::string> dir = take_bots(s.scan, s.bots)) s.dir = std::move(*dir);
    // Names that are not UTF-8 are drawn with replacement characters.
    if (!s.dir.empty()) draw_centred_text(ui, "Bots folder: " + s.dir, 76.0f, 14.0f, TEXT_DIM);

    // "Scanning" shows only while nothing is listed yet. During a Refresh the old rows stay on
    // screen.
    if (s.scan && s.bots.empty()) {
        draw_centred_text(ui, "Scanning the bots folder...", sh / 2.0f, 16.0f, TEXT_DIM);
        return std::nullopt;
    }
    if (s.bots.empty()) {
        draw_centred_text(ui, "No bots found. Drop .py bot files into the folder above.", sh / 2.0f, 16.0f, TEXT_DIM);
        return std::nullopt;
    }
    const ScrollList list = scroll_list(ui, s.scroll, s.bots.size(), BOT_LIST_TOP, BOT_ROW_H);
    // The rows are 0.8 of the width and centred: at a width of 1,200, x = 120.
    const float x = sw / 2.0f - 0.4f * sw;
    // Rows scrolled above the top are skipped, and the loop stops at the first row below the view.
    for (size_t i = first_row(list); i < s.bots.size(); ++i) {
        const std::optional<float> top = row_top(list, i);
        if (!top) break;
        const float y = *top;
        fill_rect(ui.dl, x, y, 0.8f * sw, 38.0f, BUTTON_FILL);
        fill_circle(ui.dl, x + 16.0f, y + 19.0f, 5.0f, DOT);
        draw_text(ui, s.bots[i].name, x + 30.0f, y + 15.0f, 16.0f, TEXT_LIGHT);
        draw_text(ui, s.bots[i].path, x + 30.0f, y + 30.0f, 11.0f, TEXT_DIM);
    }
    return std::nullopt;
}

}  // namespace quill
