// Scenario presets: the terrain settings table row by row, and the display names.
#include "sim/scenario_preset.h"

#include <gtest/gtest.h>

#include <bit>

namespace quill {
namespace {

using StarList = std::vector<std::pair<StarTier, uint32_t>>;

// Checks each preset's terrain record field by field against a literal table, so any edit to a
// row, including the Standard row that map regeneration relies on, fails here with the preset
// named in the trace.
TEST(ScenarioPresetTerrain, MatchesThePresetTable) {
    // Columns: hill scatter, hill min blob, mountain scatter, mountain min blob, kernel
    // radius, hill %, mountain %, flat, nodes, stars, symmetric. Shared by all: hill
    // passes 6, mountain passes 4, fractions 0.55 / 0.45.
    const struct {
        ScenarioPreset preset;
        uint32_t hill_scatter;
        uint64_t hill_min_blob;
        uint32_t mountain_scatter;
        uint64_t mountain_min_blob;
        int32_t kernel_radius;
        // An empty optional means the row leaves that coverage unset; only Standard and Symmetric
        // give 28 and 11.
        std::optional<uint32_t> hill_pct, mountain_pct;
        bool flat;
        // The flat presets give explicit counts, and an empty StarList (no stars) is a different
        // value from an absent list, which is what Standard and Symmetric carry.
        std::optional<uint64_t> nodes;
        std::optional<StarList> stars;
        bool symmetric;
    } cases[] = {
        {ScenarioPreset::Standard, 44, 10, 44, 15, 2, 28, 11, false, {}, {}, false},
        {ScenarioPreset::Symmetric, 44, 10, 44, 15, 2, 28, 11, false, {}, {}, true},
        {ScenarioPreset::ResourceFarm, 42, 8, 26, 4, 1, {}, {}, true, 24, StarList{}, false},
        {ScenarioPreset::StarHunt, 42, 8, 26, 4, 1, {}, {}, true, 4,
         StarList{{StarTier::Weak, 12}}, false},
        {ScenarioPreset::MicroCombat, 42, 8, 26, 4, 1, {}, {}, true, 0, StarList{}, false},
        {ScenarioPreset::StressTest, 42, 8, 26, 4, 1, {}, {}, true, 0, StarList{}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(scenario_display_name(c.preset));
        const TerrainGenConfig t = terrain_cfg(c.preset);
        EXPECT_EQ(t.hill_scatter, c.hill_scatter);
        EXPECT_EQ(t.hill_passes, 6u);
        // Comparing bit patterns rather than floats makes the check exact, so even a one-step
        // change in the float constant fails.
        EXPECT_EQ(std::bit_cast<uint32_t>(t.hill_born_frac), 0x3f0ccccdu);  // f32 nearest 0.55
        EXPECT_EQ(std::bit_cast<uint32_t>(t.hill_survive_frac), 0x3ee66666u);  // 0.45
        EXPECT_EQ(t.hill_min_blob, c.hill_min_blob);
        EXPECT_EQ(t.mountain_scatter, c.mountain_scatter);
        EXPECT_EQ(t.mountain_passes, 4u);
        EXPECT_EQ(std::bit_cast<uint32_t>(t.mountain_born_frac), 0x3f0ccccdu);
        EXPECT_EQ(std::bit_cast<uint32_t>(t.mountain_survive_frac), 0x3ee66666u);
        EXPECT_EQ(t.mountain_min_blob, c.mountain_min_blob);
        EXPECT_EQ(t.kernel_radius, c.kernel_radius);
        EXPECT_EQ(t.hill_coverage_pct, c.hill_pct);
        EXPECT_EQ(t.mountain_coverage_pct, c.mountain_pct);
        EXPECT_EQ(t.flat_terrain, c.flat);
        EXPECT_EQ(t.resource_node_count, c.nodes);
        EXPECT_EQ(t.star_count_config, c.stars);
        EXPECT_EQ(t.symmetric_two_player, c.symmetric);
        EXPECT_EQ(t, terrain_cfg(c.preset));  // a fresh, equal value every call
    }
}

// Clearing the flag and comparing whole records proves Symmetric shares every other field with
// Standard; the second check shows MicroCombat and StressTest differ only in their scenario
// options.
TEST(ScenarioPresetTerrain, SymmetricDiffersFromStandardOnlyInTheFlag) {
    TerrainGenConfig sym = terrain_cfg(ScenarioPreset::Symmetric);
    sym.symmetric_two_player = false;
    EXPECT_EQ(sym, terrain_cfg(ScenarioPreset::Standard));
    EXPECT_EQ(terrain_cfg(ScenarioPreset::MicroCombat), terrain_cfg(ScenarioPreset::StressTest));
}

TEST(ScenarioPresetNames, DisplayNamesAndBettingPresets) {
    const struct { ScenarioPreset preset; const char* name; bool betting; } cases[] = {
        {ScenarioPreset::Standard, "Standard", true},
        {ScenarioPreset::Symmetric, "Symmetric", true},
        {ScenarioPreset::ResourceFarm, "Resource Farm", false},
        {ScenarioPreset::StarHunt, "Star Hunt", false},
        {ScenarioPreset::MicroCombat, "Micro Combat", false},
        {ScenarioPreset::StressTest, "Stress Test", false},
    };
    // The running index ties each row to its enum value and its slot in ALL_SCENARIO_PRESETS, so
    // the cases must be listed in enum order.
    size_t i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(scenario_display_name(c.preset), c.name);
        // is_betting_preset compares the underlying value against 2, so this pins Standard and
        // Symmetric as the only values below it.
        EXPECT_EQ(is_betting_preset(c.preset), c.betting);
        EXPECT_EQ(ALL_SCENARIO_PRESETS[i], c.preset);  // dropdown order is value order
        EXPECT_EQ(static_cast<size_t>(c.preset), i);
        i += 1;
    }
}

// Beyond the quick-start options, each row round-trips the variant name back to its preset.
TEST(ScenarioPresetOptions, QuickStartRows) {
    const struct { ScenarioPreset preset; WinCondition win; uint32_t units; } cases[] = {
        {ScenarioPreset::Standard, WinCondition::DestroyMilitaryBuildings, 0},
        {ScenarioPreset::Symmetric, WinCondition::DestroyMilitaryBuildings, 0},
        {ScenarioPreset::ResourceFarm, WinCondition::DestroyMilitaryBuildings, 0},
        {ScenarioPreset::StarHunt, WinCondition::DestroyMilitaryBuildings, 0},
        {ScenarioPreset::MicroCombat, WinCondition::EliminateAllUnits, 8},
        {ScenarioPreset::StressTest, WinCondition::Never, 1500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(scenario_preset_name(c.preset));
        const ScenarioConfig cfg = scenario_cfg(c.preset);
        EXPECT_EQ(cfg.win_condition, c.win);
        // Every preset, quick-start or not, leaves starting resources unset.
        EXPECT_FALSE(cfg.starting_resources.has_value());
        EXPECT_EQ(cfg.starting_units_per_player, c.units);
        EXPECT_EQ(scenario_preset_from_name(scenario_preset_name(c.preset)), c.preset);
    }
    // Lookup accepts only the exact variant name: the spaced display name and a lowercase spelling
    // both give nullopt.
    EXPECT_EQ(scenario_preset_from_name("Stress Test"), std::nullopt);
    EXPECT_EQ(scenario_preset_from_name("stresstest"), std::nullopt);
}

}  // namespace
}  // namespace quill
