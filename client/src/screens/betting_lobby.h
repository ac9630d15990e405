// Starting-item mulligan and pre-game betting before a local match.
#pragma once

#include <optional>

#include "app/session.h"
#include "platform/ui.h"

namespace quill {

struct AppState;

struct BettingLobbyState {};

// InGame when the match starts, MainMenu on the other exits, else stay.
std::optional<AppState> update_betting_lobby(BettingLobbyState& s, std::optional<SessionBankrolls>& bankrolls,
                                             Ui& ui);

}  // namespace quill
