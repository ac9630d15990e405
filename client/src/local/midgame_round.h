// Mid-match betting rounds: opening at the scheduled ticks, the computer seats' turns, and the
// closing that charges the bankrolls, keeps the pots and eliminates the seats that folded.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "local/in_game_state.h"
#include "local/session_bankrolls.h"

namespace quill {

// With no round open: once the match has reached the first scheduled tick (and is not over),
// that entry is used up; a round opens when bankrolls and a seat map exist and at least two
// seats of the map are alive. The human's betting seat is the lobby seat the human plays (the
// seat the human occupies, not lobby seat 0), and only while a local human is flagged. The
// dealer is seed + tick. Opening pauses the match.
void open_due_betting_round(InGameState& s, const std::optional<SessionBankrolls>& bankrolls);

// The computer seat to act, when its think time has run out: it decides from the state of the
// battle, its line goes into the log and its action into the round; the timer restarts at 0.5 s.
void step_round_computer(InGameBettingRoundState& r, const GameState& game, float dt);

// The round's pot line: "PRE-GAME POT: ..." when earlier pots hold chips, else "POT: ...".
std::string round_pot_line(const BettingState& round, const std::optional<std::vector<Pot>>& pots);

// Closes the open round: each seat's committed chips leave its lobby seat's bankroll and the
// round's pots join the match's pots by lobby seat (so bankrolls plus pots stay the same sum);
// each seat that folded gets one EliminatePlayer order for its game seat (and a human who
// folded the FOLDED panel); the match resumes.
void close_betting_round(InGameState& s, std::optional<SessionBankrolls>& bankrolls);

}  // namespace quill
