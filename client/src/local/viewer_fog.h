// The viewer's fog of war in a local match: recomputed once per frame when the tick changed.
#pragma once

#include "control/player_controller.h"
#include "local/catch_up.h"
#include "local/in_game_state.h"

namespace quill {

// For the viewer (the controlled seat), unless its grid is already of the current tick: with a
// local human who is not spectating, the grid is recomputed (timed with `now_ns`) and the fog
// memory updated; otherwise the whole map is made visible and the memory stays. Then the
// visible and total cell counts of the grid.
void update_viewer_fog(InGameState& s, const MonotonicClock& now_ns);

}  // namespace quill
