// Replay list screen and the discovery of replay files.
#include "screens/replay_select.h"

#include <algorithm>
#include <filesystem>

#include "app/app_state.h"
#include "app/player_labels.h"
#include "core/bytes.h"
#include "screens/centred_text.h"
#include "screens/palette.h"
#include "screens/widgets.h"

namespace quill {
namespace {

constexpr float LIST_TOP = 80.0f;
constexpr float ROW_H = 36.0f;

std::optional<AppState> open_path(const std::string& path) {
    if (!is_valid_utf8({reinterpret_cast<const uint8_t*>(path.data()), path.size()})) return std::nullopt;
    Result<ReplayData> r = ReplayData::load(path);
    if (!r) return std::nullopt;
    return AppState::Replay{open_replay_state(std::move(*r))};
}

}  // namespace

std::vector<std::string> discover_replays() {
    std::vector<std::filesystem::path> folders;
    for (const char* f : REPLAY_FOLDERS) folders.emplace_back(f);
    return find_replays(folders);
}

ReplayState open_replay_state(ReplayData replay) {
    ReplayState s;
    s.game = rebuild_replay_match(replay);
    s.labels = collect_player_labels(0, s.game.num_players);
    s.replay = std::move(replay);
    return s;
}

std::optional<AppState> update_replay_select(ReplaySelectState& s, Ui& ui) {
    clear_background(ui, MENU_BACKGROUND);
    const float sw = ui.width;
    const float sh = ui.height;
    draw_centred_text(ui, "SELECT REPLAY", 55.0f, 32.0f, TEXT_LIGHT);
    if (key_pressed(ui, Key::Escape) || draw_menu_button(ui, "Back", 20.0f, 20.0f, 80.0f, 28.0f))
        return AppState::MainMenu{};
    if (draw_menu_button(ui, "Refresh", 110.0f, 20.0f, 100.0f, 28.0f)) s.paths = discover_replays();

    if (s.paths.empty()) {
        draw_centred_text(ui, "No replays found in quillrow-training/replays/", sh / 2.0f, 18.0f, TEXT_DIM);
        return std::nullopt;
    }
    const float max_scroll = std::max(0.0f, ROW_H * static_cast<float>(s.paths.size()) - (sh - LIST_TOP));
    s.scroll = std::clamp(s.scroll - 30.0f * ui.input.wheel_y, 0.0f, max_scroll);
    const float x0 = sw / 2.0f - 0.4f * sw;
    for (size_t i = 0; i < s.paths.size(); ++i) {
        const float y = LIST_TOP + ROW_H * static_cast<float>(i) - s.scroll;
        if (y > sh || y + ROW_H < LIST_TOP) continue;
        const bool over = mouse_in_rect(ui, x0, y, 0.8f * sw, ROW_H);
        fill_rect(ui.dl, x0, y, 0.8f * sw, 34.0f, over ? BUTTON_FILL_HOVER : BUTTON_FILL);
        draw_text(ui, replay_row_label(s.paths[i]), x0 + 8.0f, y + 22.0f, 16.0f, TEXT_LIGHT);
        if (over && mouse_pressed(ui, MouseButton::Left)) {
            if (std::optional<AppState> next = open_path(s.paths[i])) return next;
        }
    }
    return std::nullopt;
}

}  // namespace quill
