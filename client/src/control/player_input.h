// handle_player_input: one frame of the controlled seat's keyboard and mouse turned into selection,
// control groups, camera jumps and orders on the controller's pending list.
#pragma once

#include "control/camera.h"
#include "control/player_controller.h"
#include "platform/ui.h"
#include "ui/key_bindings.h"
#include "view/game_view.h"

namespace quill {

// Called once per frame while the controlled seat is alive and the match is not over, after the
// screen's own pan and zoom keys and before tick_controller_timers and update_selection_view.
// Reads the match only through `view`; every effect goes to `pc` (selection, groups, armed modes,
// markers, the hover flag, orders appended to `pending`) and to `cam` (jumps write x and y, left
// for the next frame's clamp). The clock is `ui.elapsed`, read once; the window size is the
// frame's. Never fails: clicks outside the view band, NaN or huge cursor positions and ids that
// no longer exist do nothing harmful; every order target lies in [0, 2500] on both axes.
void handle_player_input(const GameView& view, PlayerController& pc, Camera& cam, const KeyBindings& bindings,
                         const Ui& ui);

}  // namespace quill
