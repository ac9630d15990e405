// Tests of the scenario options' JSON form.
#include "sim/scenario_config.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

TEST(ScenarioConfigJson, WritesKeysInDeclarationOrder) {
    EXPECT_EQ(to_json(ScenarioConfig{}),
              R"({"win_condition":"DestroyMilitaryBuildings","starting_resources":null,"starting_units_per_player":0})");
    EXPECT_EQ(to_json(ScenarioConfig{WinCondition::Never, -5, 1500}),
              R"({"win_condition":"Never","starting_resources":-5,"starting_units_per_player":1500})");
}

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
        EXPECT_EQ(*parse_json_as<ScenarioConfig>(to_json(*got)), c.want);
    }
}

TEST(ScenarioConfigJson, RejectsBadShapes) {
    const struct { const char* text; const char* mentions; } cases[] = {
        {R"({"win_condition":"Never"})", "starting_units_per_player"},
        {R"({"starting_units_per_player":1})", "win_condition"},
        {R"({"win_condition":"Sometimes","starting_units_per_player":1})", "Sometimes"},
        {R"({"win_condition":"Never","win_condition":"Never","starting_units_per_player":1})", "win_condition"},
        {R"({"win_condition":"Never","starting_units_per_player":-1})", ""},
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

}  // namespace
}  // namespace quill
