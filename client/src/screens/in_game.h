// The local match screen.
#pragma once

#include <cstdint>
#include <optional>

#include "app/key_bindings.h"
#include "app/session.h"
#include "platform/ui.h"

namespace quill {

struct AppState;

// Normal: the main loop caps frames at 60 per second; Debug: one tick per second.
enum class TickMode : uint8_t { Normal = 0, Debug = 1, Uncapped = 2 };

struct InGameState {
    TickMode tick_mode = TickMode::Normal;
};

// MainMenu when the player leaves the match, else stay.
std::optional<AppState> update_in_game(InGameState& s, const KeyBindings& bindings,
                                       std::optional<SessionBankrolls>& bankrolls, Ui& ui);

}  // namespace quill
