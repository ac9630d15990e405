// The replay record of a finished local match, taken from its match record.
#include "local/match_replay.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>

namespace quill {

// A match that is not recording returns none before anything is taken out of `s`, so its
// recording, checksums and settings stay as they were.
std::optional<Result<ReplayData>> take_match_replay(InGameState& s) {
    if (!s.game.is_recording()) return std::nullopt;
    // The checksums, the recording and both settings are all taken out before either check below.
    // So recording has ended and the settings are emptied even when the function returns none or
    // an error.
    std::vector<ChecksumEntry> checksums = s.game.take_checksums();
    Result<std::vector<RecordedBatch>> frames = s.game.take_recording();
    std::optional<TerrainGenConfig> terrain = std::exchange(s.terrain_cfg, std::nullopt);
    std::optional<ScenarioConfig> scenario = std::exchange(s.scenario_cfg, std::nullopt);
    if (!terrain || !scenario) return std::nullopt;
    // A failed recording is passed on as its error, and no replay is built.
    if (!frames) return Result<ReplayData>(std::move(frames).error());

    const uint32_t n = s.game.num_players;
    std::map<std::string, std::string> metadata = {
        {"scenario", "Standard"},  // every recorded match is labelled so, Symmetric ones too
        {"tick", std::to_string(s.game.tick_count)},
        {"players", std::to_string(n)},
        {"seed", std::to_string(s.seed)},
    };
    // Copies only the first num_players incomes, capped at MAX_PLAYERS; with 3 players, 3 entries.
    std::vector<int32_t> base_income(s.game.base_income.begin(), s.game.base_income.begin() + std::min<size_t>(n, MAX_PLAYERS));
    // The starting resources, buffs and session indices are exchanged with empty values, so the
    // state keeps none of them after the replay is built.
    return ReplayData::from_log(s.seed, std::move(*terrain), std::move(*scenario), std::move(base_income),
                                std::exchange(s.extra_starting_resources, {}), std::exchange(s.starting_buffs, {}),
                                s.num_map_players, std::exchange(s.replay_session_indices, {}), std::move(metadata),
                                std::move(*frames), std::move(checksums));
}

}  // namespace quill
