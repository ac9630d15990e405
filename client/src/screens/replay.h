// Replay playback screen.
#pragma once

#include <optional>

#include "local/replay_state.h"
#include "platform/ui.h"
#include "ui/key_bindings.h"

namespace quill {

struct AppState;

// MainMenu when playback is left, else stay.
std::optional<AppState> update_replay(ReplayState& s, const KeyBindings& bindings, Ui& ui);

}  // namespace quill
