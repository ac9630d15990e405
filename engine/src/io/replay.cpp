// Writing, reading and checking replay files.
#include "io/replay.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "core/json.h"
#include "io/file_read.h"
#include "io/file_write.h"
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

namespace {

// Frames and checksums are read one by one as the text streams past (ReplayReader below); the
// record's reading only checks that they are lists.
template <typename T>
Status streamed_list(JsonValue v, std::vector<T>&) {
    return v.is_array() ? Status{} : json_invalid_type(v, "a sequence");
}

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
        .field_with("frames", r.frames, streamed_list<ReplayFrame>)
        .default_field_with("checksums", r.checksums, streamed_list<std::pair<uint32_t, uint64_t>>);
};

// The field names REPLAY_FIELDS describes, in its order.
struct FieldNames {
    std::vector<std::string_view> names;
    template <typename... Rest>
    FieldNames& field(std::string_view name, const Rest&...) {
        names.push_back(name);
        return *this;
    }
    template <typename... Rest>
    FieldNames& default_field(std::string_view name, const Rest&... rest) {
        return field(name, rest...);
    }
    template <typename... Rest>
    FieldNames& field_with(std::string_view name, const Rest&... rest) {
        return field(name, rest...);
    }
    template <typename... Rest>
    FieldNames& default_field_with(std::string_view name, const Rest&... rest) {
        return field(name, rest...);
    }
};

const std::vector<std::string_view>& replay_field_names() {
    static const std::vector<std::string_view> names = [] {
        FieldNames f;
        ReplayData r;
        REPLAY_FIELDS(f, r);
        return std::move(f.names);
    }();
    return names;
}

// Values gathered one at a time and then handed over as a vector of exactly their number. Kept
// in blocks meanwhile, so a long list is never copied to grow, and handing over frees each block
// once moved, so the list never stands twice in memory: the blocks are large enough that the
// allocator gives them back to the system at once. The first block is kept for reuse.
template <typename T>
class Gathered {
public:
    void push(T value) {
        if (used_ == 0 || blocks_[used_ - 1].size() == BLOCK) {
            if (used_ == blocks_.size()) blocks_.emplace_back().reserve(BLOCK);
            used_ += 1;
        }
        blocks_[used_ - 1].push_back(std::move(value));
        size_ += 1;
    }
    size_t size() const { return size_; }
    std::vector<T> take() {
        std::vector<T> out;
        out.reserve(size_);
        for (size_t i = 0; i < used_; ++i) {
            std::move(blocks_[i].begin(), blocks_[i].end(), std::back_inserter(out));
            if (i == 0) {
                blocks_[0].clear();
            } else {
                std::vector<T>().swap(blocks_[i]);
            }
        }
        blocks_.resize(std::min<size_t>(blocks_.size(), 1));
        used_ = 0;
        size_ = 0;
        return out;
    }

private:
    static constexpr size_t BLOCK = std::max<size_t>(1, (size_t{2} << 20) / sizeof(T));
    std::vector<std::vector<T>> blocks_;
    size_t used_ = 0;  // blocks holding values
    size_t size_ = 0;
};

// Reads a replay's frames, their commands and its checksums as they stream past, so that only
// the decoded replay stays: a command holds its values in the document only while it is read.
class ReplayReader final : public JsonStreamHandler {
public:
    JsonRole role(JsonRole parent, const JsonPlace& place) override {
        switch (parent.id) {
            case NONE: return {JsonRoleKind::Keep, ROOT};
            case ROOT: {
                const std::optional<std::string_view> field = field_at(place);
                if (field == "frames") return {JsonRoleKind::Stream, FRAMES};
                if (field == "checksums") return {JsonRoleKind::Stream, CHECKSUMS};
                return {place.in_object && !field ? JsonRoleKind::Drop : JsonRoleKind::Whole, OTHER};
            }
            case FRAMES: return {JsonRoleKind::Keep, FRAME};
            case FRAME:
                if (place.in_object ? place.key == "commands" : place.index == 1) return {JsonRoleKind::Stream, COMMANDS};
                if (place.in_object && place.key != "tick") return {JsonRoleKind::Drop, OTHER};
                return {JsonRoleKind::Whole, OTHER};
            default: return {JsonRoleKind::Whole, OTHER};
        }
    }

    Status element(JsonRole array, JsonValue e) override {
        switch (array.id) {
            case COMMANDS: {
                PlayerCommand c;
                if (Status s = read_json(e, c); !s) return s;
                commands_.push(std::move(c));
                return {};
            }
            case FRAMES: return frame(e);
            default: {
                std::pair<uint32_t, uint64_t> entry;
                if (Status s = read_json(e, entry); !s) return s;
                checksums_.push(entry);
                return {};
            }
        }
    }

    std::vector<ReplayFrame> take_frames() { return frames_.take(); }
    ChecksumLog take_checksums() { return checksums_.take(); }

private:
    enum : uint8_t { NONE, ROOT, FRAMES, FRAME, COMMANDS, CHECKSUMS, OTHER };

    // The name of the ReplayData field a root member or element stands for; none for an
    // unknown key or an element past the last field.
    static std::optional<std::string_view> field_at(const JsonPlace& place) {
        const std::vector<std::string_view>& names = replay_field_names();
        if (!place.in_object) return place.index < names.size() ? std::optional(names[place.index]) : std::nullopt;
        for (std::string_view name : names) {
            if (name == place.key) return name;
        }
        return std::nullopt;
    }

    // A frame is complete, its commands already read: its tick, read with the rest of it.
    Status frame(JsonValue e) {
        const size_t commands = commands_.size();
        ReplayFrame f;
        std::vector<PlayerCommand> streamed;
        RecordReader r(e, "struct ReplayFrame");
        r.field("tick", f.tick).field_with("commands", streamed, streamed_list<PlayerCommand>);
        if (Status s = r.finish(); !s) return s;
        // The game records only batches that hold orders, and an empty one costs memory for
        // nothing while it is read.
        if (commands == 0) return json_error(e, "replay frame " + std::to_string(frames_.size() + 1) + " holds no commands");
        run_commands_ = f.tick == run_tick_ && frames_.size() > 0 ? run_commands_ + commands : commands;
        run_tick_ = f.tick;
        if (run_commands_ > MAX_REPLAY_COMMANDS_PER_TICK)
            return json_error(e, "replay gives tick " + std::to_string(f.tick) + " more than " +
                                     std::to_string(MAX_REPLAY_COMMANDS_PER_TICK) + " commands");
        f.commands = commands_.take();
        frames_.push(std::move(f));
        return {};
    }

    Gathered<PlayerCommand> commands_;  // of the frame being read
    Gathered<ReplayFrame> frames_;
    Gathered<std::pair<uint32_t, uint64_t>> checksums_;
    uint32_t run_tick_ = 0;  // the tick of the last frames read, and their commands together
    size_t run_commands_ = 0;
};

}  // namespace

void write_json(JsonWriter& w, const ReplayData& r) { write_json_record(w, r, REPLAY_FIELDS); }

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

Result<ReplayData> parse_replay(JsonTextSource& source) {
    // Every size in the file is checked before it is used, but a long text can still ask for
    // more memory than there is: that is an error of this file, not of the program.
    try {
        ReplayReader reader;
        JsonStreamOptions options;
        options.max_key_bytes = MAX_REPLAY_KEY_BYTES;
        Result<JsonDocument> doc = parse_json_stream(source, reader, options);
        if (!doc) return std::move(doc).error();
        ReplayData r;
        if (Status s = read_json_record(doc->root(), "struct ReplayData", r, REPLAY_FIELDS); !s) return std::move(s).error();
        r.frames = reader.take_frames();
        r.checksums = reader.take_checksums();
        if (Status s = check_limits(r); !s.ok()) return std::move(s).error();
        return r;
    } catch (const std::bad_alloc&) {
        return Error{"not enough memory to read the replay"};
    } catch (const std::length_error&) {
        return Error{"not enough memory to read the replay"};
    }
}

Result<ReplayData> parse_replay(std::string_view text) {
    if (text.size() > MAX_REPLAY_BYTES) return Error{"JSON text too large (" + std::to_string(text.size()) + " bytes)"};
    JsonTextInMemory source(text);
    return parse_replay(source);
}

Status ReplayData::save(const std::string& path, const std::atomic<bool>* cancel) const {
    const std::filesystem::path p(path);
    std::error_code ec;
    if (p.has_parent_path()) {
        std::filesystem::create_directories(p.parent_path(), ec);
        if (ec) return Error{"cannot create folder " + p.parent_path().string() + ": " + ec.message()};
    }
    return write_file_whole(path, replay_to_json(*this), cancel, REPLAY_SAVE_CANCELLED);
}

namespace {

// A file's text that stops handing out pieces once its reader is told to stop.
class CancellableText final : public JsonTextSource {
public:
    CancellableText(std::unique_ptr<JsonTextSource> text, const std::atomic<bool>& cancel)
        : text_(std::move(text)), cancel_(cancel) {}
    Result<std::string_view> next_piece() override {
        if (cancel_.load(std::memory_order_relaxed)) return Error{REPLAY_LOAD_CANCELLED};
        return text_->next_piece();
    }
    // Placing an error reads the file again from its start: not for a load nobody waits for.
    JsonTextPosition position(uint32_t offset) override {
        if (cancel_.load(std::memory_order_relaxed)) return {};
        return text_->position(offset);
    }

private:
    std::unique_ptr<JsonTextSource> text_;
    const std::atomic<bool>& cancel_;
};

}  // namespace

Result<ReplayData> ReplayData::load(const std::string& path, const std::atomic<bool>* cancel) {
    try {
        Result<std::unique_ptr<JsonTextSource>> text = open_json_text(path, MAX_REPLAY_BYTES);
        if (!text) return std::move(text).error();
        if (cancel == nullptr) return parse_replay(**text);
        CancellableText cancellable(std::move(*text), *cancel);
        Result<ReplayData> r = parse_replay(cancellable);
        if (cancel->load(std::memory_order_relaxed)) return Error{REPLAY_LOAD_CANCELLED};
        return r;
    } catch (const std::bad_alloc&) {
        return Error{"not enough memory to load " + path};
    }
}

}  // namespace quill
