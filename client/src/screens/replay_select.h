// Replay list screen and the discovery of replay files.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "local/replay_files.h"
#include "local/replay_state.h"
#include "platform/ui.h"
#include "screens/replay_load.h"

namespace quill {

struct AppState;

struct ReplaySelectState {
    std::vector<std::string> paths;
    float scroll = 0.0f;
    std::unique_ptr<ReplayLoad> loading = nullptr;  // the clicked file being read; ends with the screen
    std::string refusal = {};                       // why the last clicked file cannot be played
};

// Replay file paths of the replay folders, newest first; an empty list when there are none.
// Never fails.
std::vector<std::string> discover_replays();

// The playback of a loaded replay from its first tick: the match rebuilt as the recorded one
// began, every seat's fog lifted, seats labelled "P1" to "Pn".
ReplayState open_replay_state(ReplayData replay);

// Replay once a clicked file has been read, MainMenu on Back or Escape (ending a read under
// way), else stay. The file is read off the window thread while the list keeps drawing with
// "Loading ..." under it; a file that cannot be played shows why under the list and prints
// "[Replay] Cannot open PATH: REASON" on the standard error stream.
std::optional<AppState> update_replay_select(ReplaySelectState& s, Ui& ui);

}  // namespace quill
