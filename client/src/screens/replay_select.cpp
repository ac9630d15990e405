// Replay list screen and the discovery of replay files.
#include "screens/replay_select.h"

#include <filesystem>

#include "core/bytes.h"
#include "screens/app_state.h"
#include "screens/list_screen.h"
#include "ui/centred_text.h"
#include "ui/palette.h"
#include "ui/player_labels.h"

namespace quill {
namespace {

constexpr float REPLAY_LIST_TOP = 80.0f;
constexpr float REPLAY_ROW_H = 36.0f;

std::optional<AppState> open_path(const std::string& path) {
    if (!is_valid_utf8(path)) return std::nullopt;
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
    const float sw = ui.width;
    const float sh = ui.height;
    switch (draw_list_screen_top(ui, "SELECT REPLAY")) {
        case ListScreenAction::Back: return AppState::MainMenu{};
        case ListScreenAction::Refresh: s.paths = discover_replays(); break;
        case ListScreenAction::None: break;
    }

    if (s.paths.empty()) {
        draw_centred_text(ui, "No replays found in quillrow-training/replays/", sh / 2.0f, 18.0f, TEXT_DIM);
        return std::nullopt;
    }
    const ScrollList list = scroll_list(ui, s.scroll, s.paths.size(), REPLAY_LIST_TOP, REPLAY_ROW_H);
    const float x0 = sw / 2.0f - 0.4f * sw;
    for (size_t i = 0; i < s.paths.size(); ++i) {
        const std::optional<float> top = row_top(list, i);
        if (!top) continue;
        const float y = *top;
        const bool over = mouse_in_rect(ui, x0, y, 0.8f * sw, REPLAY_ROW_H);
        fill_rect(ui.dl, x0, y, 0.8f * sw, 34.0f, over ? BUTTON_FILL_HOVER : BUTTON_FILL);
        draw_text(ui, replay_row_label(s.paths[i]), x0 + 8.0f, y + 22.0f, 16.0f, TEXT_LIGHT);
        if (over && mouse_pressed(ui, MouseButton::Left)) {
            if (std::optional<AppState> next = open_path(s.paths[i])) return next;
        }
    }
    return std::nullopt;
}

}  // namespace quill
