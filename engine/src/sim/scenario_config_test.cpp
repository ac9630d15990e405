// Tests of the scenario options' JSON form.
#include "sim/scenario_config.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sim/scenario_preset.h"

namespace quill {
namespace {

// A default config writes `null` for the absent starting resources, and the keys come in
// declaration order.
TEST(ScenarioConfigJson, WritesKeysInDeclarationOrder) {
    EXPECT_EQ(to_json(ScenarioConfig{}),
              R"({"win_condition":"DestroyMilitaryBuildings","starting_resources":null,"starting_units_per_player":0})");
    // Negative starting resources are written as given, and 1500 units, exactly at the limit,
    // still writes.
    EXPECT_EQ(to_json(ScenarioConfig{WinCondition::Never, -5, 1500}),
              R"({"win_condition":"Never","starting_resources":-5,"starting_units_per_player":1500})");
}

// Covers keys out of order with the optional key missing, the object form of the variant with an
// unknown key that is ignored, and the array form.
TEST(ScenarioConfigJson, ReadsEveryAcceptedShape) {
    const struct { const char* text; ScenarioConfig want; } cases[] = {
        {R"({"starting_units_per_player":8,"win_condition":"EliminateAllUnits"})",
         {WinCondition::EliminateAllUnits, std::nullopt, 8}},
        {R"({"win_condition":{"Never":null},"starting_resources":300,"starting_units_per_player":0,"x":[1]})",
         {WinCondition::Never, 300, 0}},
        {R"(["DestroyMilitaryBuildings",null,3])", {WinCondition::DestroyMilitaryBuildings, std::nullopt, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Result<ScenarioConfig> got = parse_json_as<ScenarioConfig>(c.text);
        ASSERT_TRUE(got.ok()) << got.message();
        EXPECT_EQ(*got, c.want);
        // Writing and reading back must give the same config, whichever form was read.
        EXPECT_EQ(*parse_json_as<ScenarioConfig>(to_json(*got)), c.want);
    }
}

// Each case checks only that the message mentions the given text: missing required keys, an
// unknown variant, a duplicate key, a negative count, counts over the limit in both object and
// array form, a short array, and a value that is not a record.
TEST(ScenarioConfigJson, RejectsBadShapes) {
    const struct { const char* text; const char* mentions; } cases[] = {
        {R"({"win_condition":"Never"})", "starting_units_per_player"},
        {R"({"starting_units_per_player":1})", "win_condition"},
        {R"({"win_condition":"Sometimes","starting_units_per_player":1})", "Sometimes"},
        {R"({"win_condition":"Never","win_condition":"Never","starting_units_per_player":1})", "win_condition"},
        {R"({"win_condition":"Never","starting_units_per_player":-1})",
         "invalid value: integer `-1`, expected u32"},
        {R"({"win_condition":"Never","starting_units_per_player":1501})",
         "invalid value for `starting_units_per_player`: 1501 is above the limit of 1500 at line 1 column 58"},
        {R"(["Never",null,4294967295])", "4294967295 is above the limit of 1500"},
        {R"(["Never",null])", "struct ScenarioConfig"},
        {R"(7)", "struct ScenarioConfig"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Result<ScenarioConfig> got = parse_json_as<ScenarioConfig>(c.text);
        ASSERT_FALSE(got.ok());
        EXPECT_NE(got.message().find(c.mentions), std::string::npos) << got.message();
    }
}

// The bound sits at the largest preset: every preset still reads back.
TEST(ScenarioConfigJson, TheLargestPresetIsAtTheLimit) {
    // 1500 must be accepted, since that is the Stress Test's count.
    const Result<ScenarioConfig> stress =
        parse_json_as<ScenarioConfig>(R"({"win_condition":"Never","starting_units_per_player":1500})");
    ASSERT_TRUE(stress.ok()) << stress.message();
    EXPECT_EQ(stress->starting_units_per_player, MAX_STARTING_UNITS_PER_PLAYER);
    const Result<ScenarioConfig> past =
        parse_json_as<ScenarioConfig>(R"({"win_condition":"Never","starting_units_per_player":1501})");
    ASSERT_FALSE(past.ok()) << "1,501 starting units per seat, one past MAX_STARTING_UNITS_PER_PLAYER";
    EXPECT_THAT(past.message(), ::testing::HasSubstr("1501 is above the limit of 1500"));
    // Every preset's config must stay within the limit and read back unchanged, so raising a
    // preset past 1500 makes this fail.
    for (ScenarioPreset p : ALL_SCENARIO_PRESETS) {
        SCOPED_TRACE(scenario_display_name(p));
        EXPECT_LE(scenario_cfg(p).starting_units_per_player, MAX_STARTING_UNITS_PER_PLAYER);
        const Result<ScenarioConfig> back = parse_json_as<ScenarioConfig>(to_json(scenario_cfg(p)));
        ASSERT_TRUE(back.ok()) << back.message();
        EXPECT_EQ(*back, scenario_cfg(p));
    }
}

}  // namespace
}  // namespace quill
