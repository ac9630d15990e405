// The local match screen's global keys: the Escape cascade, debug overlay, tick mode, camera,
// pause, speed and restart.
#pragma once

#include <cstdint>

#include "local/in_game_state.h"
#include "platform/ui.h"
#include "ui/key_bindings.h"

namespace quill {

enum class KeyOutcome : uint8_t { Continue, LeaveMatch };

// What Escape clears before it opens the pause menu: a selected building, or units the player
// or a viewer chose. The automatic selection (every own unit, re-derived each frame while a
// local human plays) does not count, or Escape could never reach the menu.
bool has_clearable_selection(const PlayerController& pc);

// The frame's keys, before any input or stepping. Escape while spectating answers LeaveMatch
// (the frame ends at once); otherwise Escape closes the pause menu, clears a selection or opens
// the menu (not while a betting round is open); ToggleDebug or Backslash toggles the overlay; F9
// cycles the tick mode; and, while neither the menu nor a round is open: pan (bindings or
// arrows), zoom (wheel, ZoomIn, ZoomOut, then ResetZoom), Pause, SpeedUp and SpeedDown (0.25 to
// 64), and Restart unless a building is selected.
KeyOutcome handle_match_keys(InGameState& s, const KeyBindings& bindings, const Ui& ui);

}  // namespace quill
