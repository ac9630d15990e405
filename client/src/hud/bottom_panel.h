// The 160-px command panel across the bottom of a match screen: what the local player has
// selected and the orders that go with it, or help texts.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "control/player_controller.h"
#include "platform/ui.h"
#include "render/player_colors.h"
#include "ui/key_bindings.h"
#include "view/game_view.h"

namespace quill {

// Draws the panel for the controller's seat; `vis` is the viewer's fog grid (an inspected
// entity in a hidden cell is not shown to a player; a viewer without a local human sees it
// anyway). Buttons pressed this frame push PlayerCommands onto pc.pending or change the
// armed order mode; Ctrl+click on a unit icon drops that unit from the selection.
void draw_bottom_hud(Ui& ui, const GameView& view, PlayerController& pc, const KeyBindings& bindings,
                     std::span<const uint8_t> vis, const SeatMap& seat_map, std::span<const std::string> player_names);

}  // namespace quill
