// MANAGE BOTS screen and the list of bot scripts of the bots folder.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "local/bots_folder.h"
#include "local/bots_scan.h"
#include "platform/ui.h"

namespace quill {

struct AppState;

struct BotSelectState {
    std::vector<BotEntry> bots;
    float scroll = 0.0f;
    std::shared_ptr<BotsScan> scan = nullptr;  // the bots folder being listed in the background
    std::string dir = {};                      // the folder shown, once known
};

// The bots folder's scripts, after filling a new or empty folder with the starter bots; an
// empty list when there are none or the folder cannot be listed. Never fails. Lists on the
// caller's thread: for tests, not for a frame.
std::vector<BotEntry> discover_bots();

// The screen as Manage Bots opens it: the folder being listed in the background.
BotSelectState open_bot_select();

// MainMenu on Back or Escape, else stay. "Scanning the bots folder..." while it is listed (on
// opening, and again on Refresh).
std::optional<AppState> update_bot_select(BotSelectState& s, Ui& ui);

}  // namespace quill
