// MANAGE BOTS screen and the list of bot scripts of the bots folder.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/ui.h"

namespace quill {

struct AppState;

struct BotEntry {
    std::string name;  // display name
    std::string path;  // script path
};

struct BotSelectState {
    std::vector<BotEntry> bots;
    float scroll = 0.0f;
};

// Bot scripts of the bots folder; an empty list when there are none. Never fails.
std::vector<BotEntry> discover_bots();

// MainMenu on Back or Escape, else stay.
std::optional<AppState> update_bot_select(BotSelectState& s, Ui& ui);

}  // namespace quill
