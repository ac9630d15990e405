// Replay list screen and the discovery of replay files.
#include "screens/replay_select.h"

#include "app/app_state.h"
#include "screens/placeholder.h"

namespace quill {

std::vector<std::string> discover_replays() { return {}; }

std::optional<AppState> update_replay_select(ReplaySelectState&, Ui& ui) {
    if (draw_placeholder_screen(ui, "WATCH REPLAY")) return AppState::MainMenu{};
    return std::nullopt;
}

}  // namespace quill
