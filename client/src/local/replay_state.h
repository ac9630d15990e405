// The record of a replay being played back between frames: the recording, its re-simulated
// match and what the viewer has set.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "control/camera.h"
#include "control/player_controller.h"
#include "io/replay.h"
#include "io/replay_playback.h"
#include "sim/game.h"

namespace quill {

// Built by the replay list from a loaded file (open_replay_state in screens/replay_select.h).
struct ReplayState {
    ReplayData replay;
    PlayerController controller;  // selection and inspection only
    std::optional<ReplayDivergence> divergence;  // the first mismatch
    GameState game;
    Camera camera;
    std::vector<std::string> labels;  // "P1" to "Pn"
    double speed = 1.0;  // 0.25 to 16
    double tick_accumulator = 0.0;
    size_t next_frame = 0;  // the next recorded frame to submit
    bool paused = false;
};

}  // namespace quill
