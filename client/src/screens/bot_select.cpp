// MANAGE BOTS screen and the list of bot scripts of the bots folder.
#include "screens/bot_select.h"

#include "app/app_state.h"
#include "screens/placeholder.h"

namespace quill {

std::vector<BotEntry> discover_bots() { return {}; }

std::optional<AppState> update_bot_select(BotSelectState&, Ui& ui) {
    if (draw_placeholder_screen(ui, "MANAGE BOTS")) return AppState::MainMenu{};
    return std::nullopt;
}

}  // namespace quill
