// Replay list screen and the discovery of replay files.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/ui.h"

namespace quill {

struct AppState;

struct ReplaySelectState {
    std::vector<std::string> paths;
    float scroll = 0.0f;
};

// Replay file paths, newest first; an empty list when there are none. Never fails.
std::vector<std::string> discover_replays();

// Replay with a loaded replay, MainMenu on Back, else stay.
std::optional<AppState> update_replay_select(ReplaySelectState& s, Ui& ui);

}  // namespace quill
