// Bot target markers: where each bot seat last sent an attack-move, pulsing in its colour.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "control/camera.h"
#include "platform/ui.h"
#include "view/game_view.h"

namespace quill {

// For every seat i with a target: a cross, a ring and a dot in PLAYER_COLORS[i & 7] (the seat
// itself, not through the seat map) with a pulsing alpha; a faint line from the mean position
// of the seat's units; above zoom 0.12 the label "▶ " + names[i] ("AI" past the list).
void draw_bot_target_markers(Ui& ui, const GameView& view, const Camera& cam,
                             std::span<const std::optional<Position>> targets, std::span<const std::string> names);

}  // namespace quill
