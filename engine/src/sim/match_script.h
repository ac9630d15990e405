// Scripted matches for tools and tests: a preset's starting match, and command batches from JSON lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "sim/game.h"
#include "sim/scenario_preset.h"

namespace quill {

// Every match of the game is played on this world.
inline constexpr float MATCH_WORLD_SIZE = 2500.0f;

// A line's batch is held whole while it is read, as a replay holds its parts: no more values at
// once than a replay may hold. No key or string a command takes is longer than a variant's name:
// a longer one is held only as its first MAX_COMMAND_LINE_STRING_BYTES + 1 bytes (an unknown key
// or a name no command has), so a one-line file holds a bounded piece whatever its length.
inline constexpr size_t MAX_COMMAND_LINE_VALUES = size_t{1} << 20;
inline constexpr size_t MAX_COMMAND_LINE_STRING_BYTES = 256;

// Reads one batch per line, {"tick":T,"commands":[PlayerCommand...]} (a replay frame: submitted
// while tick_count reads T, before the tick that advances it). Blank lines are skipped; a
// batch stamped before the previous one is an error, as is any malformed line (the error
// names the line). Commands are not checked against any match here.
Result<std::vector<RecordedBatch>> parse_command_lines(std::string_view text);
// The same from a text handed over in pieces (a file: io/file_read.h's open_json_text). Only the
// piece in hand and the line being read are held, never the blank lines or white space around
// the batches.
Result<std::vector<RecordedBatch>> parse_command_lines(JsonTextSource& text);

// The match a preset starts on a 2,500 x 2,500 world: Standard and Symmetric as the lobby
// builds them after betting (default scenario), the quick-start presets with their scenario
// options. The seat count is clamped to 2..8.
GameState new_preset_match(uint64_t seed, uint32_t seats, ScenarioPreset preset);

// Submits, in order, every batch from `next` on that is stamped with the state's tick_count
// (or earlier), and moves `next` past them.
void submit_due_batches(GameState& state, const std::vector<RecordedBatch>& batches, size_t& next);

}  // namespace quill
