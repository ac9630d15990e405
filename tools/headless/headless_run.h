// Runs one scripted match without a window and writes its checksum, game-over and timing lines.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "headless_options.h"
#include "io/replay.h"
#include "sim/game.h"

namespace quill {

struct HeadlessRun {
    uint32_t ticks_run = 0;
    std::vector<uint64_t> tick_nanos;  // total_time of every tick run, in order
    // With options.replay_out_path: the run as a replay, or why its recording was given up.
    std::optional<Result<ReplayData>> replay;
};

// Builds the preset's match, submits each batch before the tick it is stamped with and runs
// up to options.ticks ticks, stopping after the tick that ends the match. Writes
// "checksum <tick> <16 hex digits>" every 24 ticks and "game_over <tick> <result>" (result
// "won:<seat>" or "draw") when the match ends. Seats in options.ai_seats are played by the
// built-in AI, asked for orders before every tick whose count is divisible by 3.
HeadlessRun run_headless(const HeadlessOptions& options, const std::vector<RecordedBatch>& batches,
                         std::ostream& out);

// The replay of a recorded headless run, as the game records a local match: set-up fields of
// the preset's match, every submitted batch, every checksum.
ReplayData headless_replay(const HeadlessOptions& options, uint32_t end_tick, std::vector<RecordedBatch> log,
                           std::vector<ChecksumEntry> checksums);

// The "checksum ..." line (without its line break).
std::string checksum_line(uint32_t tick, uint64_t checksum);

// Median and 99th percentile (nearest rank) of the tick times, in microseconds; 0 when empty.
struct TickTimeStats {
    double median_us = 0.0;
    double p99_us = 0.0;
};
TickTimeStats tick_time_stats(std::vector<uint64_t> tick_nanos);

// "ticks <n> median_tick_us <x> p99_tick_us <y> max_rss_kb <z>" (without its line break).
std::string summary_line(const HeadlessRun& run, uint64_t max_rss_kb);

}  // namespace quill
