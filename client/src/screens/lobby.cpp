// Single-player lobby: seats, scenario preset and seed of a local match.
#include "screens/lobby.h"

#include "app/app_state.h"
#include "screens/placeholder.h"

namespace quill {

std::optional<AppState> update_lobby(CreateLobbyState&, std::optional<SessionBankrolls>&, Ui& ui) {
    if (draw_placeholder_screen(ui, "CREATE LOBBY")) return AppState::MainMenu{};
    return std::nullopt;
}

}  // namespace quill
