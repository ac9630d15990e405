// Replay playback, frame by frame: fixed keys, re-simulation with the checksum check, drawing,
// progress bar, status line and divergence banner.
#pragma once

#include <cstdint>
#include <string>

#include "local/catch_up.h"
#include "local/replay_state.h"
#include "platform/ui.h"
#include "ui/key_bindings.h"

namespace quill {

inline constexpr double REPLAY_SPEED_MIN = 0.25;
inline constexpr double REPLAY_SPEED_MAX = 16.0;

enum class ReplayFrameOutcome : uint8_t { Stay, MainMenu };

// "REPLAY  Frame {}/{}  Speed {}x  1-{}: jump to player"; the speed without its fraction.
std::string replay_status_line(const ReplayState& s);

// One re-simulated tick: the frames due submitted, the tick, the checksum compared while no
// divergence has been found (the first one is kept and reported once with
// "[Replay] DIVERGED at tick ..."), every seat's fog made visible.
void run_replay_tick(ReplayState& s);

// One frame: Escape leaves; Space pauses; Equal or keypad plus and Minus or keypad minus set the
// speed (0.25 to 16); W, A, S, D and the arrows pan and the wheel zooms (fixed keys, not the
// bindings); digit i + 1 jumps to seat i's base; clicks select and inspect. Owed ticks run while
// the recorded match is not over, bounded by the catch-up budget of `now_ns`.
ReplayFrameOutcome run_replay_frame(ReplayState& s, const KeyBindings& bindings, Ui& ui, const MonotonicClock& now_ns);

}  // namespace quill
