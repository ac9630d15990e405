// The local match screen's global keys: the Escape cascade, debug overlay, tick mode, camera,
// pause, speed and restart.
#pragma once

#include <cstdint>

#include "app/key_bindings.h"
#include "local/in_game_state.h"
#include "platform/ui.h"

namespace quill {

enum class KeyOutcome : uint8_t { Continue, LeaveMatch };

// What Escape clears before it opens the pause menu: a selected building, or units the player
// or a viewer chose. The automatic selection (every own unit, re-derived each frame while a
// local human plays) does not count, or Escape could never reach the menu.
bool has_clearable_selection(const PlayerController& pc);

// Steps 1 to 5 of a frame. LeaveMatch when Escape was pressed while spectating (the frame ends
// at once); otherwise the keys have changed the state as their Part says.
KeyOutcome handle_match_keys(InGameState& s, const KeyBindings& bindings, const Ui& ui);

}  // namespace quill
