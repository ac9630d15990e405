// The bottom panel's view of a selected own building: upgrade buttons, its picture or the
// Hematite economy, its health and production.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "control/player_controller.h"
#include "platform/ui.h"
#include "render/player_colors.h"
#include "ui/key_bindings.h"
#include "view/game_view.h"

namespace quill {

// The button text of an upgrade at the building's current level, e.g. "Spawn Rate Lv1 (150⬡)".
std::string upgrade_label(UpgradeType upgrade, uint32_t level);

// Hematite per economy tick from the nodes the seat controls, with this refinery's mining
// level, before the seat's item multiplier.
int64_t hematite_base_income(const GameMap& map, PlayerId seat, uint32_t mining_level);

// Draws the view of own building b for seat p at content top y; its buttons push Upgrade
// and ToggleSpawn orders onto pc.pending.
void draw_building_view(Ui& ui, const GameView& view, PlayerController& pc, const KeyBindings& bindings,
                        const Building& b, const SeatMap& seat_map, float y);

}  // namespace quill
