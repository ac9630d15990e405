// MANAGE BOTS screen and the list of bot scripts of the bots folder.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "local/bots_folder.h"
#include "platform/ui.h"

namespace quill {

struct AppState;

struct BotSelectState {
    std::vector<BotEntry> bots;
    float scroll = 0.0f;
};

// The bots folder's scripts, after filling a new or empty folder with the starter bots; an
// empty list when there are none or the folder cannot be listed. Never fails.
std::vector<BotEntry> discover_bots();

// MainMenu on Back or Escape, else stay.
std::optional<AppState> update_bot_select(BotSelectState& s, Ui& ui);

}  // namespace quill
