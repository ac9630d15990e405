// Writing, reading and checking replay files.
#include "io/replay.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>
#include <stdexcept>
#include <system_error>

#include "core/json.h"
#include "io/file_read.h"
#include "sim/projectile.h"
#include "sim/tick.h"

namespace quill {

ReplayData ReplayData::from_log(uint64_t seed, TerrainGenConfig terrain_cfg, ScenarioConfig scenario_cfg,
                                std::vector<int32_t> base_income, std::vector<int32_t> extra_starting_resources,
                                std::vector<PlayerBuffs> starting_buffs, uint64_t num_map_players,
                                std::vector<uint64_t> player_session_indices,
                                std::map<std::string, std::string> metadata, CommandLog log,
                                ChecksumLog checksums) {
    ReplayData r;
    r.seed = seed;
    r.terrain_cfg = std::move(terrain_cfg);
    r.scenario_cfg = std::move(scenario_cfg);
    r.base_income = std::move(base_income);
    r.extra_starting_resources = std::move(extra_starting_resources);
    r.starting_buffs = std::move(starting_buffs);
    r.num_map_players = num_map_players;
    r.player_session_indices = std::move(player_session_indices);
    r.metadata = std::move(metadata);
    r.frames.reserve(log.size());
    for (auto& [tick, batch] : log) r.frames.push_back(ReplayFrame{tick, std::move(batch)});
    r.checksums = std::move(checksums);
    return r;
}

void write_json(JsonWriter& w, const ReplayFrame& f) { write_command_batch(w, f.tick, f.commands); }

Status read_json(JsonValue v, ReplayFrame& out) { return read_command_batch(v, out.tick, out.commands); }

namespace {

// Field order is the file's key order and the array form's order.
constexpr auto REPLAY_FIELDS = [](auto& f, auto& r) {
    f.field("seed", r.seed)
        .field("terrain_cfg", r.terrain_cfg)
        .field("scenario_cfg", r.scenario_cfg)
        .field("base_income", r.base_income)
        .default_field("extra_starting_resources", r.extra_starting_resources)
        .default_field("starting_buffs", r.starting_buffs)
        .default_field("num_map_players", r.num_map_players)
        .default_field("player_session_indices", r.player_session_indices)
        .field("metadata", r.metadata)
        .field("frames", r.frames)
        .default_field("checksums", r.checksums);
};

}  // namespace

void write_json(JsonWriter& w, const ReplayData& r) { write_json_record(w, r, REPLAY_FIELDS); }

Status read_json(JsonValue v, ReplayData& out) {
    out = ReplayData{};
    return read_json_record(v, "struct ReplayData", out, REPLAY_FIELDS);
}

namespace {

// The game writes a checksum after every 24th tick and frames only before the match's last tick,
// which is less than 24 ticks past its last checksum. Playback runs to the last checksum, so a
// replay dated beyond what its own record reaches could keep it running for days.
Status check_ticks(const ReplayData& r) {
    for (size_t i = 0; i < r.checksums.size(); ++i) {
        const uint64_t want = uint64_t{CHECKSUM_INTERVAL_TICKS} * (i + 1);
        if (r.checksums[i].first != want)
            return Error{"replay checksum " + std::to_string(i + 1) + " is at tick " + std::to_string(r.checksums[i].first) +
                         "; the game writes one every " + std::to_string(CHECKSUM_INTERVAL_TICKS) +
                         " ticks, so it would be at tick " + std::to_string(want)};
    }
    const uint64_t last = r.checksums.empty() ? 0 : r.checksums.back().first;
    const uint64_t end = last + CHECKSUM_INTERVAL_TICKS;
    for (size_t i = 0; i < r.frames.size(); ++i) {
        if (r.frames[i].tick >= end)
            return Error{"replay frame " + std::to_string(i + 1) + " is at tick " + std::to_string(r.frames[i].tick) +
                         ", but its checksums end at tick " + std::to_string(last) + ": the match ended before tick " +
                         std::to_string(end)};
    }
    return {};
}

// Seats run from 0 to 7; a replay that claims more would index past every per-seat array.
// Starting items beyond the volley cap would only be cut down by it: no match starts with them.
Status check_limits(const ReplayData& r) {
    const struct { const char* name; size_t size; } lists[] = {
        {"base_income", r.base_income.size()},
        {"extra_starting_resources", r.extra_starting_resources.size()},
        {"starting_buffs", r.starting_buffs.size()},
        {"player_session_indices", r.player_session_indices.size()},
    };
    for (const auto& l : lists) {
        if (l.size > MAX_PLAYERS)
            return Error{"replay lists " + std::to_string(l.size) + " seats in " + l.name + "; at most " +
                         std::to_string(MAX_PLAYERS) + " are possible"};
    }
    for (size_t i = 0; i < r.starting_buffs.size(); ++i) {
        if (r.starting_buffs[i].extra_projectiles > MAX_EXTRA_PROJECTILES)
            return Error{"replay gives seat " + std::to_string(i) + " " +
                         std::to_string(r.starting_buffs[i].extra_projectiles) +
                         " extra projectiles; at most " + std::to_string(MAX_EXTRA_PROJECTILES) + " are possible"};
    }
    if (r.num_map_players > MAX_PLAYERS)
        return Error{"replay map was made for " + std::to_string(r.num_map_players) + " players; at most " +
                     std::to_string(MAX_PLAYERS) + " are possible"};
    if (Status s = check_ticks(r); !s) return s;
    const uint64_t seats = std::max<uint64_t>(r.base_income.size(), 2);
    const uint64_t bases = r.num_map_players == 0 ? seats : r.num_map_players;
    for (size_t i = 0; i < r.player_session_indices.size(); ++i) {
        if (r.player_session_indices[i] >= bases)
            return Error{"replay puts seat " + std::to_string(i) + " on base " +
                         std::to_string(r.player_session_indices[i]) + " of a map with " + std::to_string(bases) +
                         " bases"};
    }
    return {};
}

}  // namespace

std::string replay_to_json(const ReplayData& r) { return to_json(r); }

Result<ReplayData> parse_replay(std::string_view text) {
    // Every size in the file is checked before it is used, but a long text can still ask for
    // more memory than there is: that is an error of this file, not of the program.
    try {
        Result<ReplayData> parsed = parse_json_as<ReplayData>(text, JsonParseOptions{127, MAX_REPLAY_BYTES});
        if (!parsed.ok()) return parsed;
        if (Status s = check_limits(*parsed); !s.ok()) return std::move(s).error();
        return parsed;
    } catch (const std::bad_alloc&) {
        return Error{"not enough memory to read the replay"};
    } catch (const std::length_error&) {
        return Error{"not enough memory to read the replay"};
    }
}

Status ReplayData::save(const std::string& path) const {
    const std::filesystem::path p(path);
    std::error_code ec;
    if (p.has_parent_path()) {
        std::filesystem::create_directories(p.parent_path(), ec);
        if (ec) return Error{"cannot create folder " + p.parent_path().string() + ": " + ec.message()};
    }
    const std::string text = replay_to_json(*this);
    const std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return Error{"cannot write " + tmp + ": " + std::generic_category().message(errno)};
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.flush();
        if (!out) {
            std::filesystem::remove(tmp, ec);
            return Error{"cannot write " + tmp};
        }
    }
    std::filesystem::rename(tmp, p, ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(tmp, ignored);
        return Error{"cannot replace " + path + ": " + ec.message()};
    }
    return {};
}

Result<ReplayData> ReplayData::load(const std::string& path) {
    try {
        Result<std::string> text = read_file_at_most(path, MAX_REPLAY_BYTES);
        if (!text) return std::move(text).error();
        return parse_replay(*text);
    } catch (const std::bad_alloc&) {
        return Error{"not enough memory to load " + path};
    }
}

}  // namespace quill
