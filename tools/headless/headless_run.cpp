// The headless match loop and the text of its output lines.
#include "headless_run.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>

#include "ai/computer_seats.h"
#include "ai/simple_ai.h"
#include "sim/match_script.h"

namespace quill {

namespace {

// Folds the whole seconds and the remaining nanoseconds into one count, e.g. {2, 500} gives
// 2'000'000'500.
uint64_t to_nanos(const TickDuration& d) { return d.secs * 1'000'000'000u + d.nanos; }

// Prints each checksum the state hands over since the last take, in the order given, and also
// appends it to `kept` so the replay gets the same entries the output shows.
void write_new_checksums(GameState& state, std::ostream& out, std::vector<ChecksumEntry>& kept) {
    for (const ChecksumEntry& e : state.take_checksums()) {
        out << checksum_line(e.first, e.second) << '\n';
        kept.push_back(e);
    }
}

}  // namespace

// The tick is written in decimal and the checksum as 16 zero-padded lowercase hex digits, e.g.
// (24, 0xabc) gives "checksum 24 0000000000000abc". The longest line is 36 characters, well inside
// the 64-byte buffer.
std::string checksum_line(uint32_t tick, uint64_t checksum) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "checksum %" PRIu32 " %016" PRIx64, tick, checksum);
    return buf;
}

HeadlessRun run_headless(const HeadlessOptions& options, const std::vector<RecordedBatch>& batches,
                         std::ostream& out) {
    GameState state = new_preset_match(options.seed, options.seats, options.preset);
    // Checksums are always collected; commands are recorded only for a replay.
    if (options.replay_out_path) state.start_recording();
    else state.take_checksums();
    // Every checksum printed during the run, kept only to be placed in the replay.
    std::vector<ChecksumEntry> checksums;
    HeadlessRun run;
    run.tick_nanos.reserve(options.ticks);
    // Position in `batches` of the first batch not yet submitted, carried from one loop pass to
    // the next.
    size_t next = 0;
    // One AI state per possible seat, zero-initialised and kept across steps.
    std::array<AiState, MAX_PLAYERS> ai_states{};
    HeadlessBots bots = start_headless_bots(options.bots);
    // A bot seat whose bot did not start is played by the built-in AI, as in a local match.
    std::array<bool, MAX_PLAYERS> computer{};
    // Indexed by seat id, so every seat in ai_seats and bots must be below MAX_PLAYERS.
    for (const PlayerId seat : options.ai_seats) computer[seat] = true;
    for (const HeadlessBotSeat& b : options.bots) computer[b.seat] = true;
    // The test on game_result comes after the tick that set it, so the ending tick is counted. A
    // seat eliminated by the batch stamped 30 stops the loop after 31 ticks.
    while (run.ticks_run < options.ticks && state.game_result == 0) {
        submit_due_batches(state, batches, next);
        // Computer seats as a local match schedules them, except that a bot's answer is waited
        // for, so that a run with a deterministic bot repeats.
        if (is_computer_step(state.tick_count))
            step_computer_seats(state, computer, ai_states, bots.workers, options.bot_wait);
        const TickSnapshot snap = state.tick_profiled();
        run.ticks_run += 1;
        run.tick_nanos.push_back(to_nanos(snap.total_time));
        // Called after every tick, so checksum lines come out in tick order and all of them
        // precede the game_over line.
        write_new_checksums(state, out, checksums);
    }
    stop_headless_bots(bots);
    // A game_result of 1 prints "won:" with the winner's seat; any other nonzero value prints
    // "draw", e.g. "game_over 31 won:0".
    if (state.game_result != 0) {
        out << "game_over " << state.tick_count << ' '
            << (state.game_result == 1 ? "won:" + std::to_string(state.winner) : std::string("draw")) << '\n';
    }
    if (options.replay_out_path) {
        Result<std::vector<RecordedBatch>> log = state.take_recording();
        // A failed recording is kept as an error Result rather than dropped, so the caller can
        // report why no replay was saved.
        if (log) {
            run.replay = headless_replay(options, state.tick_count, std::move(*log), std::move(checksums));
        } else {
            run.replay = Result<ReplayData>(std::move(log).error());
        }
    }
    return run;
}

ReplayData headless_replay(const HeadlessOptions& options, uint32_t end_tick, std::vector<RecordedBatch> log,
                           std::vector<ChecksumEntry> checksums) {
    // Betting presets get a default ScenarioConfig; every other preset gets its own scenario
    // config.
    const ScenarioConfig scenario = is_betting_preset(options.preset) ? ScenarioConfig{} : scenario_cfg(options.preset);
    std::map<std::string, std::string> metadata = {
        {"scenario", std::string(scenario_preset_name(options.preset))},
        {"tick", std::to_string(end_tick)},
        {"players", std::to_string(options.seats)},
        {"seed", std::to_string(options.seed)},
    };
    return ReplayData::from_log(options.seed, terrain_cfg(options.preset), scenario,
                                std::vector<int32_t>(options.seats, 0), std::vector<int32_t>(options.seats, 0), {},
                                options.seats, {}, std::move(metadata), std::move(log), std::move(checksums));
}

// Takes the vector by value so that sorting leaves the caller's copy alone. For an even count the
// median is the mean of the two middle values.
TickTimeStats tick_time_stats(std::vector<uint64_t> tick_nanos) {
    if (tick_nanos.empty()) return {};
    std::sort(tick_nanos.begin(), tick_nanos.end());
    const size_t n = tick_nanos.size();
    const double median = n % 2 == 1 ? static_cast<double>(tick_nanos[n / 2])
                                     : (static_cast<double>(tick_nanos[n / 2 - 1]) +
                                        static_cast<double>(tick_nanos[n / 2])) / 2.0;
    // Nearest rank as an integer ceiling: n = 100 gives rank 99, n = 101 gives 100, n = 1 gives 1.
    // Index rank - 1 is therefore always in range.
    const size_t rank = (n * 99 + 99) / 100;  // ceil(0.99 n), at least 1
    return TickTimeStats{median / 1000.0, static_cast<double>(tick_nanos[rank - 1]) / 1000.0};
}

// Times are converted from nanoseconds to microseconds and printed with one decimal.
std::string summary_line(const HeadlessRun& run, uint64_t max_rss_kb) {
    const TickTimeStats stats = tick_time_stats(run.tick_nanos);
    char buf[160];
    std::snprintf(buf, sizeof buf, "ticks %" PRIu32 " median_tick_us %.1f p99_tick_us %.1f max_rss_kb %" PRIu64,
                  run.ticks_run, stats.median_us, stats.p99_us, max_rss_kb);
    return buf;
}

}  // namespace quill
