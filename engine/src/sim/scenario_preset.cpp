// Scenario presets: terrain settings per preset and the names the lobby shows.
#include "sim/scenario_preset.h"

namespace quill {

namespace {

// Standard and Symmetric share everything but the symmetry flag.
TerrainGenConfig standard_terrain() {
    // Hill and mountain coverage are set to 28 and 11 percent, terrain is not flat, and node and
    // star counts are left unset.
    TerrainGenConfig c;
    c.hill_scatter = 44;
    c.hill_passes = 6;
    c.hill_born_frac = 0.55f;
    c.hill_survive_frac = 0.45f;
    c.hill_min_blob = 10;
    c.mountain_scatter = 44;
    c.mountain_passes = 4;
    c.mountain_born_frac = 0.55f;
    c.mountain_survive_frac = 0.45f;
    c.mountain_min_blob = 15;
    c.kernel_radius = 2;
    c.hill_coverage_pct = 28;
    c.mountain_coverage_pct = 11;
    c.flat_terrain = false;
    c.resource_node_count = std::nullopt;
    c.star_count_config = std::nullopt;
    c.symmetric_two_player = false;
    return c;
}

// The four quick-start presets differ only in their node and star counts.
TerrainGenConfig quick_start_terrain(uint64_t nodes,
                                     std::vector<std::pair<StarTier, uint32_t>> stars) {
    // Flat terrain with no coverage targets, smaller blobs and a kernel radius of 1; node and star
    // counts come from the caller.
    TerrainGenConfig c;
    c.hill_scatter = 42;
    c.hill_passes = 6;
    c.hill_born_frac = 0.55f;
    c.hill_survive_frac = 0.45f;
    c.hill_min_blob = 8;
    c.mountain_scatter = 26;
    c.mountain_passes = 4;
    c.mountain_born_frac = 0.55f;
    c.mountain_survive_frac = 0.45f;
    c.mountain_min_blob = 4;
    c.kernel_radius = 1;
    c.hill_coverage_pct = std::nullopt;
    c.mountain_coverage_pct = std::nullopt;
    c.flat_terrain = true;
    c.resource_node_count = nodes;
    c.star_count_config = std::move(stars);
    c.symmetric_two_player = false;
    return c;
}

}  // namespace

// Every enumerator has a case; the return after the switch covers only a value outside the enum.
TerrainGenConfig terrain_cfg(ScenarioPreset preset) {
    switch (preset) {
        case ScenarioPreset::Standard:
            return standard_terrain();
        case ScenarioPreset::Symmetric: {
            TerrainGenConfig c = standard_terrain();
            c.symmetric_two_player = true;
            return c;
        }
        case ScenarioPreset::ResourceFarm:
            // ResourceFarm gets 24 nodes and no stars, and StarHunt 4 nodes and 12 weak stars;
            // MicroCombat and StressTest share a map with no nodes.
            return quick_start_terrain(24, {});
        case ScenarioPreset::StarHunt:
            return quick_start_terrain(4, {{StarTier::Weak, 12}});
        case ScenarioPreset::MicroCombat:
        case ScenarioPreset::StressTest:
            return quick_start_terrain(0, {});
    }
    return standard_terrain();
}

// Names shown to the player, with spaces; these are not matched by the name lookup below.
std::string_view scenario_display_name(ScenarioPreset preset) {
    switch (preset) {
        case ScenarioPreset::Standard: return "Standard";
        case ScenarioPreset::Symmetric: return "Symmetric";
        case ScenarioPreset::ResourceFarm: return "Resource Farm";
        case ScenarioPreset::StarHunt: return "Star Hunt";
        case ScenarioPreset::MicroCombat: return "Micro Combat";
        case ScenarioPreset::StressTest: return "Stress Test";
    }
    return "Standard";
}

// Only MicroCombat and StressTest differ from the default; StressTest's 1500 equals
// MAX_STARTING_UNITS_PER_PLAYER, and the config tests check that every preset stays within it.
ScenarioConfig scenario_cfg(ScenarioPreset preset) {
    switch (preset) {
        case ScenarioPreset::MicroCombat:
            return ScenarioConfig{WinCondition::EliminateAllUnits, std::nullopt, 8};
        case ScenarioPreset::StressTest:
            return ScenarioConfig{WinCondition::Never, std::nullopt, 1500};
        case ScenarioPreset::Standard:
        case ScenarioPreset::Symmetric:
        case ScenarioPreset::ResourceFarm:
        case ScenarioPreset::StarHunt:
            break;
    }
    return ScenarioConfig{WinCondition::DestroyMilitaryBuildings, std::nullopt, 0};
}

// Names without spaces, used by the lookup below, so they must stay unique across presets.
std::string_view scenario_preset_name(ScenarioPreset preset) {
    switch (preset) {
        case ScenarioPreset::Standard: return "Standard";
        case ScenarioPreset::Symmetric: return "Symmetric";
        case ScenarioPreset::ResourceFarm: return "ResourceFarm";
        case ScenarioPreset::StarHunt: return "StarHunt";
        case ScenarioPreset::MicroCombat: return "MicroCombat";
        case ScenarioPreset::StressTest: return "StressTest";
    }
    return "Standard";
}

// An exact, case-sensitive match against each preset's name without spaces; a display name such as
// "Resource Farm" or an unknown name gives nullopt.
std::optional<ScenarioPreset> scenario_preset_from_name(std::string_view name) {
    for (const ScenarioPreset p : ALL_SCENARIO_PRESETS)
        if (scenario_preset_name(p) == name) return p;
    return std::nullopt;
}

}  // namespace quill
