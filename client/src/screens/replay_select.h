// Replay list screen and the discovery of replay files.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "local/replay_files.h"
#include "local/replay_state.h"
#include "platform/ui.h"

namespace quill {

struct AppState;

struct ReplaySelectState {
    std::vector<std::string> paths;
    float scroll = 0.0f;
};

// Replay file paths of the replay folders, newest first; an empty list when there are none.
// Never fails.
std::vector<std::string> discover_replays();

// The playback of a loaded replay from its first tick: the match rebuilt as the recorded one
// began, every seat's fog lifted, seats labelled "P1" to "Pn".
ReplayState open_replay_state(ReplayData replay);

// Replay with a loaded replay, MainMenu on Back or Escape, else stay. A row whose file cannot
// be opened as a replay changes nothing.
std::optional<AppState> update_replay_select(ReplaySelectState& s, Ui& ui);

}  // namespace quill
