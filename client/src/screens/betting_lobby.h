// Starting-item mulligan and pre-game betting before a local match.
#pragma once

#include <optional>

#include "local/pregame.h"
#include "local/session_bankrolls.h"
#include "platform/ui.h"

namespace quill {

struct AppState;

// InGame when the match starts, MainMenu on Escape or when fewer than two seats are left, else
// stay. The human's seat is the one the human occupies, wherever it sits in the lobby.
std::optional<AppState> update_betting_lobby(BettingLobbyState& s, std::optional<SessionBankrolls>& bankrolls,
                                             Ui& ui);

}  // namespace quill
