// Building the local match record: a quick start, a match after the pre-game betting round,
// and the restart of a running match.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "local/in_game_state.h"
#include "local/player_slot.h"
#include "local/pregame.h"
#include "local/session_bankrolls.h"
#include "sim/scenario_preset.h"

namespace quill {

// Mid-match betting rounds of a match that began with the pre-game round open at these ticks.
inline constexpr uint32_t BETTING_ROUND_TICKS[] = {7200, 14400};

// A quick-start preset's match for the active seats: the scenario's own construction, the
// seats' economy, no betting, no recording. Prints "=== Quick Start (...) ===".
InGameState build_quick_start_match(std::span<const PlayerSlotType> slots, ScenarioPreset preset, uint64_t seed);

// The match after the pre-game round: the seats that did not fold, on the lobby's map with
// their bases, with their starting items, the round's pots (the mulligan pot first) and
// recording on. Every seat's committed chips and reroll costs leave its bankroll. None,
// with nothing charged, when fewer than two seats are left. Prints
// "=== Quillrow-RTS Debug Log (...) ===".
std::optional<InGameState> start_betting_match(const BettingLobbyState& s, std::optional<SessionBankrolls>& bankrolls);

// The Restart key after the profiler's report of the match so far: a new, unrecorded match on
// the same seed and seat count with the Standard terrain, an empty profiler, no orders or
// selection, every seat alive. Everything else (pots, seat map, speed, panels, ...) stays.
void restart_match(InGameState& s);

}  // namespace quill
