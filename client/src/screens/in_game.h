// The local match screen.
#pragma once

#include <optional>

#include "local/catch_up.h"
#include "local/in_game_state.h"
#include "local/session_bankrolls.h"
#include "platform/ui.h"
#include "ui/key_bindings.h"

namespace quill {

struct AppState;

// MainMenu when the player leaves the match (its pots paid first when it is not over yet),
// else stay. `now_ns` bounds the frame's catch-up; tests pass a clock of their own so the
// ticks a frame runs do not depend on the machine.
std::optional<AppState> update_in_game(InGameState& s, const KeyBindings& bindings,
                                       std::optional<SessionBankrolls>& bankrolls, Ui& ui,
                                       const MonotonicClock& now_ns = monotonic_now_ns);

// The match is being replaced from outside the screen (an update notice): its chips at stake
// are settled as when the player leaves it.
void close_in_game(InGameState& s, std::optional<SessionBankrolls>& bankrolls);

}  // namespace quill
