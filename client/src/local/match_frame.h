// One frame of the local match screen, in its twelve steps: keys, input, controller upkeep,
// stepping, the betting schedule, the viewer's fog, drawing and overlays.
#pragma once

#include <cstdint>
#include <optional>

#include "local/catch_up.h"
#include "local/in_game_state.h"
#include "local/session_bankrolls.h"
#include "platform/ui.h"
#include "ui/key_bindings.h"

namespace quill {

enum class MatchFrameOutcome : uint8_t { Stay, MainMenu };

// What the screen shows while the match's bots start.
inline constexpr const char* BOTS_STARTING_TEXT = "Starting bots...";

// Until every bot seat's bot has started (or failed to, and the built-in AI plays it), the frame
// only shows BOTS_STARTING_TEXT and takes Escape. `now_ns` bounds the frame's catch-up and times
// the viewer's fog. MainMenu when the player
// left (Escape while spectating, Resign, Return to Menu); the frame may stop drawing there,
// and a match left before its game over has its pots settled first (settle_left_match).
MatchFrameOutcome run_match_frame(InGameState& s, const KeyBindings& bindings,
                                  std::optional<SessionBankrolls>& bankrolls, Ui& ui, const MonotonicClock& now_ns);

}  // namespace quill
