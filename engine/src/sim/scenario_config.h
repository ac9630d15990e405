// A match's scenario options (win condition, starting resources and units) and their JSON form.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/json.h"

namespace quill {

// How a match ends: a seat is out without Squarracks, Circhery and Triables, or without
// units; under Never the match does not end by itself.
enum class WinCondition : uint8_t { DestroyMilitaryBuildings, EliminateAllUnits, Never };

// Options of a scenario; fields in declaration order (also the JSON key order).
struct ScenarioConfig {
    WinCondition win_condition = WinCondition::DestroyMilitaryBuildings;
    std::optional<int32_t> starting_resources;  // replaces every seat's 200 when present
    uint32_t starting_units_per_player = 0;     // Squares placed at each base

    bool operator==(const ScenarioConfig&) const = default;
};

// The most starting Squares per seat a file may ask for: the Stress Test's, the largest preset.
// Beyond it a replay would size the match (and every tick's loops) past anything the game makes.
inline constexpr uint32_t MAX_STARTING_UNITS_PER_PLAYER = 1500;

// Variant name: "DestroyMilitaryBuildings", "EliminateAllUnits", "Never".
std::string_view win_condition_name(WinCondition w);

// JSON (replay files): WinCondition as its variant name; ScenarioConfig as an object with
// "win_condition", "starting_resources" (null when absent), "starting_units_per_player".
// The reader also takes the array of the three values; a missing "starting_resources" key
// reads as absent; more than MAX_STARTING_UNITS_PER_PLAYER starting units is an error.
void write_json(JsonWriter& w, WinCondition v);
Status read_json(JsonValue v, WinCondition& out);
void write_json(JsonWriter& w, const ScenarioConfig& c);
Status read_json(JsonValue v, ScenarioConfig& out);

}  // namespace quill
