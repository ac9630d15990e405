// The selecting steps of a frame's input: control groups, building shortcuts, the left button.
#pragma once

#include "control/input_frame.h"

namespace quill {

// Digits 0 to 9 in order: with Ctrl assign the selection (or the selected building) to the
// group; without, recall it, a second press of the same digit within 0.4 s centring the camera.
void handle_control_groups(InputFrame& f);
// Shift (without Ctrl) with 1, 2, 3 or 4: select and centre on the first own Hematite,
// Squarracks, Triables or Circhery. Runs after the recall of the same digit and replaces it.
void handle_building_shortcuts(InputFrame& f);
// Press in the view band starts a drag; the release completes an armed patrol or attack-move,
// or selects: a box from 5 px of drag, a click below.
void handle_left_button(InputFrame& f);

// Makes an own building the selection: units cleared, automatic selection, modes disarmed.
void select_building(PlayerController& pc, uint32_t building_id);

}  // namespace quill
