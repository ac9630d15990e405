// Stepping a local match: frame time into ticks, and what happens around each tick.
#include "local/match_stepping.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

#include "ai/computer_seats.h"
#include "core/diagnostics.h"
#include "local/match_end.h"

namespace quill {
namespace {

// Compared with whole milliseconds, so a tick of 16 ms and 900 µs counts as 16 and is not slow.
constexpr uint64_t SLOW_TICK_MS = 16;
constexpr uint32_t PLAIN_LINE_EVERY_TICKS = 30;

// Builds a computer mask from local_humans and hands it to step_computer_seats. A command count or
// attack-move target is copied only where the report holds one, so other seats keep their earlier
// values.
void step_computer_seats_of(InGameState& s) {
    const size_t n = std::min<size_t>(s.game.num_players, MAX_PLAYERS);
    // resize keeps the existing counts and gives new seats 0.
    s.commands_per_seat.resize(n, 0);
    std::array<bool, MAX_PLAYERS> computer{};
    for (size_t p = 0; p < n; ++p) computer[p] = !s.controller.local_humans[p];
    const ComputerSeatsReport r = step_computer_seats(s.game, computer, s.ai_states, s.bot_workers);
    for (size_t p = 0; p < n; ++p) {
        if (r.commands[p]) s.commands_per_seat[p] = static_cast<uint32_t>(*r.commands[p]);
        // bot_targets is not resized here, so targets for seats past its end are dropped.
        if (r.attack_move_targets[p] && p < s.bot_targets.size()) s.bot_targets[p] = r.attack_move_targets[p];
    }
    s.bots_in_flight = r.bots_in_flight;
}

}  // namespace

// Speed 2 gives 48 ticks per second; in Debug the speed is ignored.
double tick_rate(TickMode mode, double speed) { return mode == TickMode::Debug ? 1.0 : speed * TICKS_PER_SECOND; }

std::optional<std::string> tick_diagnostic_line(const TickSnapshot& snap) {
    // The sub-millisecond part is cut off: 0 s and 17,500,000 ns give 17 ms, which is slow.
    const uint64_t whole_ms = snap.total_time.secs * 1000 + snap.total_time.nanos / 1'000'000;
    // The slow check comes first, so a slow tick on a multiple of 30 prints only the slow line.
    if (whole_ms > SLOW_TICK_MS) return "!! SLOW TICK !! " + snapshot_line(snap);
    if (snap.tick % PLAIN_LINE_EVERY_TICKS == 0) return snapshot_line(snap);
    return std::nullopt;
}

void eliminate_seat(InGameState& s, size_t p) {
    // An out-of-range or already dead seat returns here, so no seat is appended to the order
    // twice.
    if (p >= s.alive.size() || !s.alive[p]) return;
    s.alive[p] = false;
    // Without a seat map the seat is still marked dead, but the elimination order is left
    // unchanged.
    if (s.player_session_indices && p < s.player_session_indices->size())
        s.elimination_order.push_back((*s.player_session_indices)[p]);
}

void eliminate_seats_without_production(InGameState& s) {
    if (s.game.win_condition != WinCondition::DestroyMilitaryBuildings) return;
    // Capped by alive's size as well, so the loop below never indexes past it.
    const size_t n = std::min<size_t>(s.game.num_players, s.alive.size());
    std::array<bool, MAX_PLAYERS> producing{};
    // One pass over all buildings marks each owner of a production building. Owners at or past
    // MAX_PLAYERS are skipped to stay inside the array.
    for (const Building& b : s.game.buildings) {
        if (is_production_building(b.kind) && b.owner < MAX_PLAYERS) producing[b.owner] = true;
    }
    for (size_t p = 0; p < n; ++p) {
        if (!s.alive[p] || (p < MAX_PLAYERS && producing[p])) continue;
        eliminate_seat(s, p);
        if (p < MAX_PLAYERS && s.controller.local_humans[p]) s.show_eliminated = true;
    }
}

void run_match_tick(InGameState& s, std::optional<SessionBankrolls>& bankrolls) {
    // exchange leaves pending empty, so each frame's orders are submitted exactly once.
    if (!s.controller.pending.empty()) s.game.submit_commands(std::exchange(s.controller.pending, {}));
    if (is_computer_step(s.game.tick_count)) step_computer_seats_of(s);
    const TickSnapshot snap = s.game.tick_profiled();
    if (const std::optional<std::string> line = tick_diagnostic_line(snap))
        diag_printf("%s\n", line->c_str());
    s.perf.add_tick(snap);
    // Read after the tick, because the tick itself is what ends the match.
    const bool over = s.game.game_result != 0;
    if (over) {
        // The profiler output and the replay are written before the elimination rule and the
        // announcement run.
        write_profiler_output(s.perf);
        save_match_replay(s);
    }
    s.last_snapshot = snap;
    // Runs on every tick, the final one included, before the game-over announcement.
    eliminate_seats_without_production(s);
    if (over) announce_game_over(s, bankrolls);
}

void step_match(InGameState& s, std::optional<SessionBankrolls>& bankrolls, float dt, const MonotonicClock& now_ns) {
    // A paused or finished match gains nothing in the accumulator, so time spent paused is not
    // owed as ticks later.
    if (s.paused || s.game.game_result != 0) return;
    const double rate = tick_rate(s.tick_mode, s.speed);
    // A 0.05 s frame at speed 1 adds 1.2 owed ticks.
    s.tick_accumulator += static_cast<double>(dt) * rate;
    run_owed_ticks(s.tick_accumulator, rate, now_ns, [&] {
        run_match_tick(s, bankrolls);
        // Returning false once the match has ended stops the remaining owed ticks.
        return s.game.game_result == 0;
    });
}

}  // namespace quill
