// The local match screen.
#pragma once

#include <optional>

#include "app/key_bindings.h"
#include "app/session.h"
#include "local/in_game_state.h"
#include "platform/ui.h"

namespace quill {

struct AppState;

// MainMenu when the player leaves the match, else stay.
std::optional<AppState> update_in_game(InGameState& s, const KeyBindings& bindings,
                                       std::optional<SessionBankrolls>& bankrolls, Ui& ui);

}  // namespace quill
