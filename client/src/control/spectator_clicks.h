// handle_spectator_clicks: left-button selection and inspection for a viewer who commands no seat.
#pragma once

#include "control/camera.h"
#include "control/player_controller.h"
#include "platform/ui.h"
#include "view/game_view.h"

namespace quill {

// Called once per frame instead of handle_player_input when no local seat gives orders. Ignores
// ownership and never issues orders: a click inspects the nearest building, unit or star (in that
// order of preference on ties); a box selects the largest one-owner group of units inside it.
void handle_spectator_clicks(const GameView& view, PlayerController& pc, const Camera& cam, const Ui& ui);

}  // namespace quill
