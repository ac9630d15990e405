// Stepping a local match: frame time into ticks, and what happens around each tick (the
// frame's orders, the computer seats, the diagnostic line, the profiler, eliminations and the
// end of the match).
#pragma once

#include <optional>
#include <string>

#include "local/catch_up.h"
#include "local/in_game_state.h"
#include "local/session_bankrolls.h"

namespace quill {

inline constexpr double TICKS_PER_SECOND = 24.0;
inline constexpr double SPEED_MIN = 0.25;
inline constexpr double SPEED_MAX = 64.0;

// Ticks per second of real time: exactly 1 in the Debug mode, else speed x 24.
double tick_rate(TickMode mode, double speed);

// The line a tick leaves on the standard error stream: "!! SLOW TICK !! {}" when it took more
// than 16 whole milliseconds, else the plain line on ticks divisible by 30, else none.
std::optional<std::string> tick_diagnostic_line(const TickSnapshot& snap);

// Game seat p is out of the match from now on: marked dead and, when the seat map holds it,
// its lobby seat appended to the elimination order (so it ranks first among the seats out so
// far). A seat already out keeps its place.
void eliminate_seat(InGameState& s, size_t p);

// Seats still alive that own no Squarracks, Circhery or Triables are out: marked dead (a
// local human's seat raises the ELIMINATED panel) and, with a seat map, their lobby seats
// appended to the elimination order in seat order. Only under DestroyMilitaryBuildings.
void eliminate_seats_without_production(InGameState& s);

// One tick in its order: the frame's human orders as one batch; on ticks divisible by 3 every
// seat without a local human decides (bot worker or built-in AI); the tick; its diagnostic
// line; the profiler; when the match has just ended, the profiler output and the replay file;
// the last snapshot; the elimination rule; then at the end the game-over line and the payout.
void run_match_tick(InGameState& s, std::optional<SessionBankrolls>& bankrolls);

// Stepping while neither paused nor over: the accumulator grows by dt x rate and owed ticks
// run until the match ends or the frame's catch-up budget is spent (run_owed_ticks).
void step_match(InGameState& s, std::optional<SessionBankrolls>& bankrolls, float dt, const MonotonicClock& now_ns);

}  // namespace quill
