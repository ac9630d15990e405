// The end of a local match and its restart: file stamps, profiler output, the replay file,
// the game-over line and the payout of the pots.
#include "local/match_end.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "core/diagnostics.h"
#include "local/bankrolls.h"
#include "local/match_build.h"
#include "local/match_replay.h"
#include "local/replay_save.h"
#include "local/match_stepping.h"

namespace quill {
namespace {

// 96 bytes hold the fixed prefixes plus the 15-character stamp and extension. For example, a stamp
// at the epoch with "logs/perf_" gives "logs/perf_19700101_000000.svg". snprintf truncates
// anything longer.
std::string stamped_path(const char* prefix, const DateStamp& d, const char* extension) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s%04" PRIu32 "%02" PRIu32 "%02" PRIu32 "_%02" PRIu32 "%02" PRIu32 "%02" PRIu32 "%s",
                  prefix, d.year, d.month, d.day, d.hour, d.minute, d.second, extension);
    return buf;
}

}  // namespace

DateStamp date_stamp(int64_t unix_seconds) {
    const uint64_t s = unix_seconds < 0 ? 0 : static_cast<uint64_t>(unix_seconds);
    // This is the day within a 365-day stamp year; leap days are not counted.
    const uint64_t doy = (s / 86'400) % 365;
    DateStamp d;
    // Years are 31,536,000 s (365 days) each. For example, 1,700,000,000 s is 53 whole years,
    // giving 2023.
    d.year = static_cast<uint32_t>(1970 + s / 31'536'000);
    // A stamp year has 365 days but months are 30 days, so days 360 to 364 fall in month 13. Day
    // 364 gives month 13, day 5.
    d.month = static_cast<uint32_t>(doy / 30 + 1);
    d.day = static_cast<uint32_t>(doy % 30 + 1);
    d.hour = static_cast<uint32_t>((s / 3'600) % 24);
    d.minute = static_cast<uint32_t>((s / 60) % 60);
    d.second = static_cast<uint32_t>(s % 60);
    return d;
}

int64_t wall_clock_seconds() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const int64_t s = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    // A clock reading before the epoch is clamped to 0.
    return s < 0 ? 0 : s;
}

std::string perf_chart_path(const DateStamp& d) { return stamped_path("logs/perf_", d, ".svg"); }

std::string replay_file_path(const DateStamp& d) { return stamped_path("replays/replay_", d, ".json"); }

std::string unused_path(const std::string& path, const std::function<bool(const std::string&)>& taken) {
    const auto is_free = [&](const std::string& p) {
        std::error_code ec;
        // symlink_status does not follow links, so a dangling link still counts as taken.
        return !std::filesystem::exists(std::filesystem::symlink_status(p, ec)) && !(taken && taken(p));
    };
    if (is_free(path)) return path;
    // The path is split at its last dot, so "x.svg" tries "x_2.svg", "x_3.svg" and so on.
    const size_t dot = path.rfind('.');
    const std::string stem = path.substr(0, dot);
    const std::string extension = path.substr(dot);
    // Suffixes 2 to 999 are tried. When all are taken, the original path comes back and may be
    // overwritten.
    for (int n = 2; n < 1000; ++n) {
        std::string candidate = stem + "_" + std::to_string(n) + extension;
        if (is_free(candidate)) return candidate;
    }
    return path;
}

void write_profiler_output(const PerfReport& perf) {
    // The report is printed first, then the chart export is handed to a background task.
    perf.print_report(TICKS_PER_SECOND);
    export_chart_in_background(perf);
}

void save_match_replay(InGameState& s) {
    std::optional<Result<ReplayData>> replay = take_match_replay(s);
    // No replay is taken from a match that is not recording.
    if (!replay) return;
    // The file is stamped with the wall clock at the moment of saving.
    std::string path = reserve_unused_path(replay_file_path(date_stamp(wall_clock_seconds())));
    // The ReplaySave takes the result, success or failure, with its path. Its phase and status
    // text drive the replay line the frame draws.
    s.replay_save = std::make_unique<ReplaySave>(std::move(*replay), std::move(path));
}

void settle_match_pots(InGameState& s, std::optional<SessionBankrolls>& bankrolls) {
    // A quick start has no seat map, and already-paid pots are empty, so both return here without
    // printing.
    if (!s.player_session_indices || !s.pots || s.pots->empty() || !bankrolls) return;
    // Alive flags are copied into a fixed array, cut at MAX_PLAYERS.
    std::array<bool, MAX_PLAYERS> alive{};
    const size_t n = std::min(s.alive.size(), alive.size());
    std::copy_n(s.alive.begin(), n, alive.begin());
    const std::vector<uint64_t> ranking =
        rank_lobby_seats(std::span<const bool>(alive.data(), n), s.player_session_indices, s.elimination_order);
    // Pots are paid in the order given by rank_lobby_seats. The header states paid pots are
    // emptied, which stops a second payout through the guard above.
    settle_pots(*bankrolls, *s.pots, ranking);
    diag_printf("=== Bankroll updates: %s ===\n", bankroll_list_text(*bankrolls).c_str());
}

void announce_game_over(InGameState& s, std::optional<SessionBankrolls>& bankrolls) {
    diag_printf("=== GAME OVER at tick %" PRIu32 " ===\n", s.game.tick_count);
    settle_match_pots(s, bankrolls);
}

void settle_left_match(InGameState& s, std::optional<SessionBankrolls>& bankrolls) {
    // A nonzero result means game over has already settled the pots.
    if (s.game.game_result != 0) return;
    // Moving the round out clears it from the match. The local pointer deletes it when this block
    // ends.
    if (const std::unique_ptr<InGameBettingRoundState> r = std::move(s.betting_round)) {
        r->betting.end_now();
        close_round_chips(bankrolls, r->betting, r->lobby_seats, s.pots);
    }
    const size_t n = std::min(s.alive.size(), MAX_PLAYERS);
    for (size_t p = 0; p < n; ++p) {
        // Local humans are eliminated in ascending seat order. A later human is out later and so
        // ranks above an earlier one (the hot-seat test case).
        if (s.controller.local_humans[p]) eliminate_seat(s, p);
    }
    settle_match_pots(s, bankrolls);
}

void restart_local_match(InGameState& s) {
    write_profiler_output(s.perf);
    // The profiler output is written before restart_match, because the restart empties s.perf.
    restart_match(s);
    // The restarted match records nothing: the last replay's line stays only while it is written.
    if (s.replay_save && s.replay_save->phase() != ReplaySave::Phase::Saving) s.replay_save.reset();
}

}  // namespace quill
