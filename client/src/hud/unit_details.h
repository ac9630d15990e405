// The bottom panel's views of selected units: the summary, the icon grid of a group, and the
// effective combat statistics of one unit (also shown for an inspected unit).
#pragma once

#include <cstdint>
#include <string_view>

#include "control/player_controller.h"
#include "platform/ui.h"
#include "render/player_colors.h"
#include "view/game_view.h"

namespace quill {

inline constexpr size_t MAX_SELECTION_ICONS = 60;

// "Square", "Circle", ... and the title colour of the type.
std::string_view unit_title(UnitType t);
Color unit_title_color(UnitType t);

// A unit's figures after its owner's upgrades and items; a Catapult reads the Square entries.
struct EffectiveUnitStats {
    int32_t max_hp = 0;        // trunc(base x hp_mult)
    float attack = 0.0f;       // base damage x (1 + 0.1 level) x damage_mult
    float speed = 0.0f;        // base speed x (1 + 0.08 level) x speed_mult
    int64_t armor = 0;         // item armor + 2 x level
    uint32_t weapon_level = 0;
    uint32_t speed_level = 0;
    uint32_t armor_level = 0;
};
EffectiveUnitStats effective_unit_stats(UnitType t, const PlayerBuffs& buffs, const UpgradeBonuses& upgrades);
// The same for a unit of the view, with its owner's buffs and building levels.
EffectiveUnitStats effective_unit_stats(const GameView& view, const Unit& u);

// Left box at content top y: one unit's name, hit points and state, or the group's counts.
void draw_unit_info_panel(Ui& ui, const GameView& view, const PlayerController& pc, float y);

// Centre box at content top y, `width` being the centre box's width minus 8: the icon grid
// of a group (at most 60 icons; Ctrl+click on one removes that unit from the selection) or
// one unit's statistics. A box too narrow for one column of icons draws no grid.
void draw_unit_center_panel(Ui& ui, const GameView& view, PlayerController& pc, const SeatMap& seat_map, float y,
                            float width);

// ATK, SPD, Armor, HP Max and the item effect lines of one unit, from (x, y).
void draw_unit_stat_block(Ui& ui, const GameView& view, const Unit& u, float x, float y);

}  // namespace quill
