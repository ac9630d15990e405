// Re-simulating a replay: the starting state rebuilt from its fields, and the checksum check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "io/replay.h"
#include "sim/game.h"

namespace quill {

// The match exactly as the recorded one began: the map for num_map_players with the seats'
// bases picked by player_session_indices when some seats folded before the match, else the
// scenario's own construction; then per-seat income, extra resources and starting buffs.
GameState rebuild_replay_match(const ReplayData& replay);

struct ReplayDivergence {
    uint32_t tick = 0;
    uint64_t expected = 0;
    uint64_t got = 0;
    friend bool operator==(const ReplayDivergence&, const ReplayDivergence&) = default;
};

struct ReplayCheck {
    uint32_t checksums_verified = 0;
    uint32_t ticks_run = 0;
    std::optional<ReplayDivergence> divergence;  // the first mismatch; checking stops there
};

// One tick of a replay: first every frame from `next_frame` on that is stamped with the
// state's current tick is submitted (a frame whose tick is already behind is never submitted,
// and the frames after it wait behind it), moving `next_frame` past them; then the tick runs.
void step_replay(GameState& state, const ReplayData& replay, size_t& next_frame);

// The first recorded checksum of `tick`, if the replay holds one.
std::optional<uint64_t> recorded_checksum(const ReplayData& replay, uint32_t tick);

// Submits every frame stamped with the current tick before that tick runs (a frame whose tick
// is already behind is never submitted, and the frames after it wait), ticks, and compares the
// state's checksum with the recorded one of each new tick (the first, when a tick has several),
// until the last recorded checksum or the end of the match. The checksums must be in tick
// order, as every replay holds them.
ReplayCheck verify_replay(const ReplayData& replay);

// "[Replay] DIVERGED at tick {} — expected {:016x}, got {:016x}"
std::string divergence_line(const ReplayDivergence& d);

}  // namespace quill
