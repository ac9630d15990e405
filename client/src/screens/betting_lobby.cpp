// Starting-item mulligan and pre-game betting before a local match.
#include "screens/betting_lobby.h"

#include "app/app_state.h"
#include "screens/placeholder.h"

namespace quill {

std::optional<AppState> update_betting_lobby(BettingLobbyState&, std::optional<SessionBankrolls>&, Ui& ui) {
    if (draw_placeholder_screen(ui, "BETTING")) return AppState::MainMenu{};
    return std::nullopt;
}

}  // namespace quill
