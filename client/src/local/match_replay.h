// The replay record of a finished local match, taken from its match record.
#pragma once

#include <optional>

#include "io/replay.h"
#include "local/in_game_state.h"

namespace quill {

// Only for a recorded match (a betting match before any restart): takes the recording, the
// checksums and the replay inputs out of `s` (recording ends, the inputs are left empty) and
// returns them as one replay, or why the recording was given up. None, and nothing taken, for a
// match that is not recording; none when the terrain or scenario settings are missing.
std::optional<Result<ReplayData>> take_match_replay(InGameState& s);

}  // namespace quill
