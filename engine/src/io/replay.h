// Replay files: a recorded local match as one compact JSON object.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/result.h"
#include "sim/command.h"
#include "sim/entity.h"
#include "sim/game.h"
#include "world/terrain_config.h"

namespace quill {

// One submitted batch and the tick counter at which it was submitted; the tick that advances
// the counter from `tick` applies it. Several frames may share a tick.
struct ReplayFrame {
    uint32_t tick = 0;
    std::vector<PlayerCommand> commands;
    friend bool operator==(const ReplayFrame&, const ReplayFrame&) = default;
};

using CommandLog = std::vector<std::pair<uint32_t, std::vector<PlayerCommand>>>;
using ChecksumLog = std::vector<std::pair<uint32_t, uint64_t>>;

// The error text of a load ended by its cancel flag.
inline constexpr const char* REPLAY_LOAD_CANCELLED = "loading was cancelled";
inline constexpr const char* REPLAY_SAVE_CANCELLED = "saving was cancelled";

struct ReplayData {
    uint64_t seed = 0;
    TerrainGenConfig terrain_cfg;
    ScenarioConfig scenario_cfg;
    std::vector<int32_t> base_income;               // one per seat: the seat count
    std::vector<int32_t> extra_starting_resources;  // per seat
    std::vector<PlayerBuffs> starting_buffs;        // per seat
    uint64_t num_map_players = 0;                   // 0: the seat count
    std::vector<uint64_t> player_session_indices;   // map base of each seat; empty: seat i on base i
    std::map<std::string, std::string> metadata;
    std::vector<ReplayFrame> frames;
    ChecksumLog checksums;

    friend bool operator==(const ReplayData&, const ReplayData&) = default;

    // Takes every argument over; the log's (tick, batch) pairs become frames, in order.
    static ReplayData from_log(uint64_t seed, TerrainGenConfig terrain_cfg, ScenarioConfig scenario_cfg,
                               std::vector<int32_t> base_income, std::vector<int32_t> extra_starting_resources,
                               std::vector<PlayerBuffs> starting_buffs, uint64_t num_map_players,
                               std::vector<uint64_t> player_session_indices,
                               std::map<std::string, std::string> metadata, CommandLog log, ChecksumLog checksums);

    // Writes the compact JSON text, creating missing parent folders. The text goes to a
    // temporary file (io/file_write.h) that is then renamed over the path, so a crash never
    // leaves half a replay; a failure gives the system's reason and removes that file. A
    // `cancel` flag, when given, is looked at before each piece is written: once it is set,
    // the temporary file is removed and saving ends with REPLAY_SAVE_CANCELLED.
    Status save(const std::string& path, const std::atomic<bool>* cancel = nullptr) const;
    // Reads and checks a file; the whole replay or the error, never a partial one. Files past
    // MAX_REPLAY_BYTES (sim/game.h) are refused before reading; running out of memory is an error
    // too. The file is read in pieces and its frames decoded as they pass, so loading holds little
    // more than the replay itself. A `cancel` flag, when given, is looked at before each piece
    // is read: once it is set, loading ends with REPLAY_LOAD_CANCELLED.
    static Result<ReplayData> load(const std::string& path, const std::atomic<bool>* cancel = nullptr);
};

// The file's JSON text, and its strict reader. Besides the record's own checks (starting units
// within MAX_STARTING_UNITS_PER_PLAYER, terrain settings within their bounds, every f32 finite,
// id lists within MAX_ORDER_UNIT_IDS) it refuses seat lists longer than eight, map bases out of
// range, starting items beyond MAX_EXTRA_PROJECTILES, frames without commands, ticks given more
// than MAX_REPLAY_COMMANDS_PER_TICK commands, and ticks the game could not have written:
// checksums other than one after every 24th tick, frames 24 ticks or more past the last one.
std::string replay_to_json(const ReplayData& r);
Result<ReplayData> parse_replay(std::string_view text);
// The same, reading the text from a source in pieces.
Result<ReplayData> parse_replay(JsonTextSource& source);

void write_json(JsonWriter& w, const ReplayFrame& f);
void write_json(JsonWriter& w, const ReplayData& r);

}  // namespace quill
