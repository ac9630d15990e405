// The single-player lobby's scenario presets and the terrain settings each one asks for.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "sim/scenario_config.h"
#include "world/terrain_config.h"

namespace quill {

// Values 0 and 1 go through the mulligan and pre-game betting; 2 to 5 start at once.
enum class ScenarioPreset : uint8_t {
    Standard,
    Symmetric,
    ResourceFarm,
    StarHunt,
    MicroCombat,
    StressTest,
};

inline constexpr ScenarioPreset ALL_SCENARIO_PRESETS[] = {
    ScenarioPreset::Standard,    ScenarioPreset::Symmetric,   ScenarioPreset::ResourceFarm,
    ScenarioPreset::StarHunt,    ScenarioPreset::MicroCombat, ScenarioPreset::StressTest,
};

// A fresh, complete settings record for the preset. The Standard row is also what network
// clients and the local restart regenerate maps with, so it must never drift.
TerrainGenConfig terrain_cfg(ScenarioPreset preset);

// "Standard", "Symmetric", "Resource Farm", "Star Hunt", "Micro Combat", "Stress Test".
std::string_view scenario_display_name(ScenarioPreset preset);

// Scenario options of a quick-start preset: win condition by value 0, 0, 0, 0, 1, 2 and
// starting Squares 0, 0, 0, 0, 8, 1500, never starting resources. Standard and Symmetric
// matches are built without one (their rows are the defaults and go unused).
ScenarioConfig scenario_cfg(ScenarioPreset preset);

// Variant name ("Standard", ..., "StressTest"), and the preset a variant name names.
std::string_view scenario_preset_name(ScenarioPreset preset);
std::optional<ScenarioPreset> scenario_preset_from_name(std::string_view name);

// Standard and Symmetric: mulligan and pre-game betting before the match, recorded.
inline constexpr bool is_betting_preset(ScenarioPreset preset) {
    return static_cast<uint8_t>(preset) < 2;
}

}  // namespace quill
