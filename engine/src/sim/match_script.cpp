// Scripted matches: preset starting states and command batches read from JSON lines.
#include "sim/match_script.h"

#include <string>

#include "core/json.h"

namespace quill {

namespace {

bool is_blank(std::string_view line) {
    return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

}  // namespace

Result<std::vector<RecordedBatch>> parse_command_lines(std::string_view text) {
    std::vector<RecordedBatch> batches;
    size_t line_no = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        line_no += 1;
        if (is_blank(line)) continue;
        const std::string where = "line " + std::to_string(line_no) + ": ";
        Result<JsonDocument> doc = parse_json(line);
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
