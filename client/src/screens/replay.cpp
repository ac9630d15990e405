// Replay playback screen.
#include "screens/replay.h"

#include "app/app_state.h"
#include "screens/placeholder.h"

namespace quill {

std::optional<AppState> update_replay(ReplayState&, const KeyBindings&, Ui& ui) {
    if (draw_placeholder_screen(ui, "REPLAY")) return AppState::MainMenu{};
    return std::nullopt;
}

}  // namespace quill
