// Rebuilding a recorded match's starting state and checking its re-simulation.
#include "io/replay_playback.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <utility>
#include <vector>

#include "sim/tick.h"

namespace quill {
namespace {

constexpr float REPLAY_WORLD_SIZE = 2500.0f;

}  // namespace

GameState rebuild_replay_match(const ReplayData& r) {
    const uint32_t n = static_cast<uint32_t>(std::max<size_t>(2, r.base_income.size()));
    const uint64_t m = r.num_map_players == 0 ? n : r.num_map_players;
    GameState state;
    if (m != n || !r.player_session_indices.empty()) {
        // Some seats folded before the match: the map was made for every lobby seat.
        GameMap map = GameMap::generate_with_config(r.seed, m, r.terrain_cfg, REPLAY_WORLD_SIZE, REPLAY_WORLD_SIZE);
        if (!r.player_session_indices.empty()) {
            std::vector<Position> bases;
            bases.reserve(r.player_session_indices.size());
            for (const uint64_t i : r.player_session_indices)
                bases.push_back(i < map.bases.size() ? map.bases[i] : map.bases.front());
            map.bases = std::move(bases);
        }
        map.num_players = n;
        state = GameState::new_from_map(std::move(map), r.seed);
        state.win_condition = r.scenario_cfg.win_condition;
        if (r.scenario_cfg.starting_resources) {
            for (uint32_t s = 0; s < n && s < MAX_PLAYERS; ++s) state.resources[s] = *r.scenario_cfg.starting_resources;
        }
    } else {
        state = GameState::new_with_scenario(r.seed, n, r.terrain_cfg, r.scenario_cfg, REPLAY_WORLD_SIZE,
                                             REPLAY_WORLD_SIZE);
    }
    for (uint32_t s = 0; s < n && s < MAX_PLAYERS; ++s) {
        if (s < r.base_income.size() && r.base_income[s] != 0) {
            state.base_income[s] = r.base_income[s];
            state.cost_mult[s] = 1.0f;
        }
        if (s < r.extra_starting_resources.size() && r.extra_starting_resources[s] != 0) {
            // Saturating: both numbers come from a file.
            const int64_t sum = int64_t{state.resources[s]} + r.extra_starting_resources[s];
            state.resources[s] = static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
        }
        if (s < r.starting_buffs.size()) state.player_buffs[s] = r.starting_buffs[s];
    }
    for (PlayerId s = 0; s < MAX_PLAYERS; ++s) state.fow_full_visibility(s);
    return state;
}

void step_replay(GameState& state, const ReplayData& replay, size_t& next_frame) {
    while (next_frame < replay.frames.size() && replay.frames[next_frame].tick == state.tick_count) {
        state.submit_commands(replay.frames[next_frame].commands);
        next_frame += 1;
    }
    state.tick();
}

std::optional<uint64_t> recorded_checksum(const ReplayData& replay, uint32_t tick) {
    // A loaded replay holds one checksum after every 24th tick from tick 24 (the loader checks
    // it), so the entry of a tick is found at once; playback asks after every tick, and a list
    // may be millions long. Other lists are searched.
    const std::vector<std::pair<uint32_t, uint64_t>>& c = replay.checksums;
    if (!c.empty() && c.front().first == CHECKSUM_INTERVAL_TICKS &&
        c.back().first == uint64_t{CHECKSUM_INTERVAL_TICKS} * c.size()) {
        const size_t at = tick / CHECKSUM_INTERVAL_TICKS;
        if (tick % CHECKSUM_INTERVAL_TICKS != 0 || at == 0 || at > c.size()) return std::nullopt;
        return c[at - 1].second;
    }
    for (const auto& [t, value] : c) {
        if (t == tick) return value;
    }
    return std::nullopt;
}

ReplayCheck verify_replay(const ReplayData& r) {
    ReplayCheck check;
    if (r.checksums.empty()) return check;
    const uint32_t last_tick = r.checksums.back().first;

    GameState state = rebuild_replay_match(r);
    size_t next_frame = 0;
    size_t next_checksum = 0;  // walked along with the ticks: no second copy of a long list
    while (state.game_result == 0 && state.tick_count < last_tick) {
        step_replay(state, r, next_frame);
        check.ticks_run += 1;
        while (next_checksum < r.checksums.size() && r.checksums[next_checksum].first < state.tick_count) next_checksum += 1;
        if (next_checksum == r.checksums.size() || r.checksums[next_checksum].first != state.tick_count) continue;
        const uint64_t want = r.checksums[next_checksum].second;  // the first entry of its tick
        const uint64_t got = state.checksum();
        if (got != want) {
            check.divergence = ReplayDivergence{state.tick_count, want, got};
            return check;
        }
        check.checksums_verified += 1;
    }
    return check;
}

std::string divergence_line(const ReplayDivergence& d) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "[Replay] DIVERGED at tick %" PRIu32 " \u2014 expected %016" PRIx64 ", got %016" PRIx64,
                  d.tick, d.expected, d.got);
    return buf;
}

}  // namespace quill
