// Scripted matches: preset starting states and command batches read from JSON lines.
#include "sim/match_script.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "core/json.h"

namespace quill {

namespace {

// The lines of a text handed over in pieces, each in turn as a text of its own. Blank lines and
// the blanks that open a line are passed over, not held; positions still count them.
class LinesOfPieces final : public JsonTextSource {
public:
    explicit LinesOfPieces(JsonTextSource& text) : text_(text) {}

    // Passes over what is left of the current line and any blank ones after it; false at the
    // end of the text.
    Result<bool> next_line() {
        while (!line_done_) {
            Result<std::string_view> rest = next_piece();
            if (!rest) return std::move(rest).error();
        }
        for (;;) {
            if (at_end_) return false;
            line_ += 1;
            line_done_ = false;
            skipped_ = 0;
            for (;;) {
                if (rest_.empty()) {
                    if (Status s = fetch(); !s) return std::move(s).error();
                    if (at_end_) {
                        line_done_ = true;
                        return false;
                    }
                }
                const size_t first = rest_.find_first_not_of(" \t\r");
                if (first == std::string_view::npos) {
                    skipped_ += rest_.size();
                    rest_ = {};
                    continue;
                }
                skipped_ += first;
                rest_.remove_prefix(first);
                break;
            }
            if (rest_.front() != '\n') return true;
            rest_.remove_prefix(1);
            line_done_ = true;
        }
    }
    size_t line() const { return line_; }

    // Up to the end of the current line.
    Result<std::string_view> next_piece() override {
        if (line_done_) return std::string_view();
        if (rest_.empty()) {
            if (Status s = fetch(); !s) return std::move(s).error();
            if (at_end_) {
                line_done_ = true;
                return std::string_view();
            }
        }
        const size_t feed = rest_.find('\n');
        const std::string_view piece = rest_.substr(0, feed);
        rest_.remove_prefix(feed == std::string_view::npos ? rest_.size() : feed + 1);
        line_done_ = feed != std::string_view::npos;
        return piece;
    }
    // A line holds no line feed: its one line, after the blanks that opened it.
    JsonTextPosition position(uint32_t offset) override {
        return {1, static_cast<uint32_t>(std::min<uint64_t>(offset + skipped_, UINT32_MAX))};
    }

private:
    Status fetch() {
        Result<std::string_view> got = text_.next_piece();
        if (!got) return std::move(got).error();
        rest_ = *got;
        at_end_ = rest_.empty();
        return {};
    }

    JsonTextSource& text_;
    std::string_view rest_;  // of the piece in hand
    size_t line_ = 0;
    uint64_t skipped_ = 0;  // blanks before the current line's text
    bool line_done_ = true;
    bool at_end_ = false;
};

// A batch's values all stay until it is read.
class KeepAll final : public JsonStreamHandler {
public:
    JsonRole role(JsonRole, const JsonPlace&) override { return {}; }
    Status element(JsonRole, JsonValue) override { return {}; }
};

}  // namespace

Result<std::vector<RecordedBatch>> parse_command_lines(JsonTextSource& text) {
    std::vector<RecordedBatch> batches;
    LinesOfPieces lines(text);
    for (;;) {
        Result<bool> more = lines.next_line();
        if (!more) return std::move(more).error();
        if (!*more) break;
        const std::string where = "line " + std::to_string(lines.line()) + ": ";
        KeepAll keep;
        JsonStreamOptions options;
        options.max_values = MAX_COMMAND_LINE_VALUES;
        options.max_key_bytes = MAX_COMMAND_LINE_STRING_BYTES;
        options.max_string_bytes = MAX_COMMAND_LINE_STRING_BYTES;
        Result<JsonDocument> doc = parse_json_stream(lines, keep, options);
        if (!doc) return Error{where + doc.message()};
        RecordedBatch batch;
        if (Status s = read_command_batch(doc->root(), batch.first, batch.second); !s) return Error{where + s.message()};
        if (!batches.empty() && batch.first < batches.back().first) {
            return Error{where + "tick " + std::to_string(batch.first) + " comes after tick " +
                         std::to_string(batches.back().first)};
        }
        batches.push_back(std::move(batch));
    }
    return batches;
}

Result<std::vector<RecordedBatch>> parse_command_lines(std::string_view text) {
    JsonTextInMemory source(text);
    return parse_command_lines(source);
}

GameState new_preset_match(uint64_t seed, uint32_t seats, ScenarioPreset preset) {
    const TerrainGenConfig terrain = terrain_cfg(preset);
    if (is_betting_preset(preset))
        return GameState::new_with_terrain_config(seed, seats, terrain, MATCH_WORLD_SIZE, MATCH_WORLD_SIZE);
    return GameState::new_with_scenario(seed, seats, terrain, scenario_cfg(preset), MATCH_WORLD_SIZE,
                                        MATCH_WORLD_SIZE);
}

void submit_due_batches(GameState& state, const std::vector<RecordedBatch>& batches, size_t& next) {
    while (next < batches.size() && batches[next].first <= state.tick_count) {
        state.submit_commands(batches[next].second);
        next += 1;
    }
}

}  // namespace quill
