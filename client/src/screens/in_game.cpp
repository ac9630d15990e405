// The local match screen.
#include "screens/in_game.h"

#include "app/app_state.h"
#include "screens/placeholder.h"

namespace quill {

std::optional<AppState> update_in_game(InGameState&, const KeyBindings&, std::optional<SessionBankrolls>&,
                                       Ui& ui) {
    if (draw_placeholder_screen(ui, "MATCH")) return AppState::MainMenu{};
    return std::nullopt;
}

}  // namespace quill
