// The order-giving steps of a frame's input: building keys, arming, unit order keys, armed
// releases, the right button, the hover flag and the jump to the own base.
#pragma once

#include "control/input_frame.h"

namespace quill {

// ToggleSpawn and Upgrade0..3 for the selected own building; a slot without the Hematite for its
// next level flashes for 0.3 s instead of sending.
void handle_building_keys(InputFrame& f);
// AttackMove, CancelAttackMove, AttackGround and Patrol arm or disarm the order modes.
void handle_arming_keys(InputFrame& f);
// Halt, AttackStance, DefensiveStance and TacticalSpacing for the selected units.
void handle_unit_order_keys(InputFrame& f);
// Armed left-release orders at a screen point: one Patrol per selected unit, or one
// AttackMoveGroup; both leave a yellow click marker and disarm their mode.
void issue_patrol(InputFrame& f, ScreenPoint at);
void issue_attack_move(InputFrame& f, ScreenPoint at);
// Right press in the view band: attack-ground, attack a picked enemy or star, or move.
void handle_right_button(InputFrame& f);
// The cursor is over a visible enemy unit, enemy building or star (only with a selection).
void update_hover_flag(InputFrame& f);
void handle_jump_to_base(InputFrame& f);

}  // namespace quill
