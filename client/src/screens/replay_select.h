// Replay list screen and the discovery of replay files.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "local/replay_files.h"
#include "local/replay_scan.h"
#include "local/replay_state.h"
#include "platform/ui.h"
#include "screens/replay_load.h"

namespace quill {

struct AppState;

struct ReplaySelectState {
    std::vector<std::string> paths;  // newest first, at most MAX_LISTED_REPLAYS
    float scroll = 0.0f;
    std::unique_ptr<ReplayLoad> loading = nullptr;  // the clicked file being read; ends with the screen
    std::string refusal = {};                       // why the last clicked file cannot be played
    std::unique_ptr<ReplayScan> scan = nullptr;     // the folders being searched; stopped with the screen
    uint64_t found = 0;                             // files the last search found, listed or not
};

// Replay file paths of the replay folders, newest first; an empty list when there are none.
// Never fails. Searches on the caller's thread: for tools and tests, not for a frame.
std::vector<std::string> discover_replays();

// The screen as Watch Replay opens it: the folders being searched in the background.
ReplaySelectState open_replay_select();

// The playback of a loaded replay from its first tick: the match rebuilt as the recorded one
// began, every seat's fog lifted, seats labelled "P1" to "Pn".
ReplayState open_replay_state(ReplayData replay);

// Replay once a clicked file has been read, MainMenu on Back or Escape (ending a read or a
// search under way), else stay. While the folders are searched (on opening, and again on
// Refresh) the screen shows "Scanning replays... N files", then the newest files found. The file is read off the window thread while the list keeps drawing with
// "Loading ..." under it; a file that cannot be played shows why under the list and prints
// "[Replay] Cannot open PATH: REASON" on the standard error stream.
std::optional<AppState> update_replay_select(ReplaySelectState& s, Ui& ui);

}  // namespace quill
