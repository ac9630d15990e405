// The single-player lobby's scenario presets and the terrain settings each one asks for.
#pragma once

#include <cstdint>
#include <string_view>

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

// Standard and Symmetric: mulligan and pre-game betting before the match, recorded.
inline constexpr bool is_betting_preset(ScenarioPreset preset) {
    return static_cast<uint8_t>(preset) < 2;
}

}  // namespace quill
