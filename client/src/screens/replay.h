// Replay playback screen.
#pragma once

#include <optional>

#include "app/key_bindings.h"
#include "platform/ui.h"

namespace quill {

struct AppState;

struct ReplayState {};

// MainMenu when playback is left, else stay.
std::optional<AppState> update_replay(ReplayState& s, const KeyBindings& bindings, Ui& ui);

}  // namespace quill
