// The mid-match betting round's panel: seats, log, the human's controls, the computer seats'
// turns and the closing click.
#pragma once

#include <optional>

#include "local/in_game_state.h"
#include "local/session_bankrolls.h"
#include "platform/ui.h"

namespace quill {

// One frame of the open round, drawn over everything else. The human's controls (Fold, Call
// or Check, the raise box, Raise, All-In, and the F, C and A keys while the box has no focus)
// act only while the human's seat is still to act, so two of them in one frame never act for
// the seat after it. Computer seats act on their timer when the frame began with a computer
// seat to act. A round that was already over when the frame began closes on a left press,
// Enter, or 2 s after the last action.
void run_betting_round_panel(InGameState& s, std::optional<SessionBankrolls>& bankrolls, Ui& ui);

}  // namespace quill
