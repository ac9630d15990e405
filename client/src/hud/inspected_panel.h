// The bottom panel's view of one inspected unit, building or star (or "Target lost").
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/ui.h"
#include "view/game_view.h"

namespace quill {

// Looks the id up among units, then buildings, then stars, and draws it into the left and
// centre boxes at content top y; owners beyond `player_names` read "Unknown". Draws whatever
// it finds: the caller decides whether the viewer may see it.
void draw_inspected_hud(Ui& ui, const GameView& view, uint32_t inspected_id,
                        std::span<const std::string> player_names, float y);

}  // namespace quill
