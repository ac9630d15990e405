// The end of a local match and its restart: file stamps, profiler output, the replay file,
// the game-over line and the payout of the pots.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "io/profiler.h"
#include "local/in_game_state.h"
#include "local/session_bankrolls.h"

namespace quill {

// A wall-clock reading in 365-day years and 30-day months from the Unix epoch (not a calendar
// date): month 1 to 13, day 1 to 30.
struct DateStamp {
    uint32_t year = 1970;
    uint32_t month = 1;
    uint32_t day = 1;
    uint32_t hour = 0;
    uint32_t minute = 0;
    uint32_t second = 0;
    friend bool operator==(const DateStamp&, const DateStamp&) = default;
};

// Seconds before the epoch read as 0.
DateStamp date_stamp(int64_t unix_seconds);
// Whole seconds since the Unix epoch on the wall clock, 0 when it reads earlier.
int64_t wall_clock_seconds();

// "logs/perf_YYYYMMDD_HHMMSS.svg" and "replays/replay_YYYYMMDD_HHMMSS.json", relative to the
// working folder.
std::string perf_chart_path(const DateStamp& d);
std::string replay_file_path(const DateStamp& d);
// `path` when nothing is there yet; otherwise the first free "stem_2.ext", "stem_3.ext", ...:
// a restart and a game over in the same second must not overwrite each other's chart.
// `taken` names further paths to pass over (a file being written); none by default.
std::string unused_path(const std::string& path,
                        const std::function<bool(const std::string&)>& taken = nullptr);

// The report on the standard output, then the chart under a fresh stamp, written in the
// background (a failed chart is not reported here).
void write_profiler_output(const PerfReport& perf);

// A recorded match's replay under a fresh stamp, written in the background (`s.replay_save`
// follows it): "[Replay] Saved to {}" or "[Replay] Save failed: {}" on the standard error
// stream once it is done. Nothing for a match that is not recording; nothing either, silently,
// without terrain or scenario settings.
void save_match_replay(InGameState& s);

// For a match with a seat map, pots and bankrolls: the pots paid to the best-ranked eligible
// lobby seats (survivors in seat order, then the last eliminated first) and
// "=== Bankroll updates: [...] ===". Paid pots are emptied, so nothing is paid twice; without
// pots to pay nothing is printed.
void settle_match_pots(InGameState& s, std::optional<SessionBankrolls>& bankrolls);

// "=== GAME OVER at tick {} ===", then settle_match_pots.
void announce_game_over(InGameState& s, std::optional<SessionBankrolls>& bankrolls);

// The match screen is closing before game over (the record is dropped next), so the chips at
// stake are paid now rather than lost: an open betting round ends where it stands and its
// committed chips join the pots; every local human's seat still alive is eliminated at this
// moment (below every seat still playing, above the seats out before it); then the pots are
// settled as at game over. After game over it does nothing (the pots were paid then).
void settle_left_match(InGameState& s, std::optional<SessionBankrolls>& bankrolls);

// The Restart key: the profiler output of the match so far, then a fresh unrecorded match on
// the same seed (see restart_match); a replay line whose save is over goes.
void restart_local_match(InGameState& s);

}  // namespace quill
