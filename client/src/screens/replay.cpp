// Replay playback screen.
#include "screens/replay.h"

#include "local/replay_viewer.h"
#include "screens/app_state.h"

namespace quill {

std::optional<AppState> update_replay(ReplayState& s, const KeyBindings& bindings, Ui& ui) {
    // Only the MainMenu outcome leaves; every other outcome keeps the replay screen for the next
    // frame.
    if (run_replay_frame(s, bindings, ui, monotonic_now_ns) == ReplayFrameOutcome::MainMenu) return AppState::MainMenu{};
    return std::nullopt;
}

}  // namespace quill
