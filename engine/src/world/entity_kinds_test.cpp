// The kinds of things on a map: base statistics and JSON names.
#include "world/entity_kinds.h"

#include <bit>
#include <cstdint>
#include <optional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/bits_test_fixture.h"
#include "core/json.h"

namespace quill {
namespace {

using test::bits;

// Checks one field per unit type plus some building values. Float fields go through bits(), so
// they must equal the table's constants exactly rather than within a tolerance.
TEST(UnitStatsTable, BaseValues) {
    EXPECT_EQ(unit_stats(UnitType::Square).max_hp, 100);
    EXPECT_EQ(bits(unit_stats(UnitType::Circle).speed), bits(1.875f));
    EXPECT_EQ(bits(unit_stats(UnitType::Triangle).mass), bits(150.0f));
    EXPECT_EQ(unit_stats(UnitType::Catapult).damage, 60);
    EXPECT_EQ(bits(unit_stats(UnitType::Circle).vision_radius), bits(130.0f));
    EXPECT_EQ(building_max_hp(BuildingKind::ArrowTower), 800);
    EXPECT_EQ(building_max_hp(BuildingKind::Hematite), 1500);
    EXPECT_EQ(bits(building_vision_radius(BuildingKind::ArrowTower)), bits(200.0f));
    EXPECT_EQ(bits(building_vision_radius(BuildingKind::Triables)), bits(140.0f));
    // Catapult units use the Square slot of the per-type buff arrays.
    EXPECT_EQ(buff_slot(UnitType::Catapult), 0u);
}

// Writing yields the quoted variant name. Reading accepts that string or a one-key object whose
// value is null.
TEST(EnumJson, VariantNamesBothWays) {
    EXPECT_EQ(to_json(UnitType::Square), R"("Square")");
    EXPECT_EQ(to_json(UnitSpacing::Tactical), R"("Tactical")");
    EXPECT_EQ(to_json(UpgradeType::HealingAura), R"("HealingAura")");
    EXPECT_EQ(to_json(StarTier::Strong), R"("Strong")");
    EXPECT_EQ(to_json(UnitStance::Defensive), R"("Defensive")");
    EXPECT_EQ(*parse_json_as<UnitSpacing>(R"({"Tactical":null})"), UnitSpacing::Tactical);
    EXPECT_EQ(*parse_json_as<UpgradeType>(R"("MiningRate")"), UpgradeType::MiningRate);
    EXPECT_EQ(*parse_json_as<UnitType>(R"("Catapult")"), UnitType::Catapult);
    EXPECT_EQ(*parse_json_as<StarTier>(R"("Medium")"), StarTier::Medium);
    // Names are case-sensitive, and a number is rejected even though the enum is stored as its
    // position.
    EXPECT_FALSE(parse_json_as<UnitType>(R"("square")").ok());
    EXPECT_FALSE(parse_json_as<UnitType>("0").ok());
    // The object form fails unless its value is exactly null, and an unknown name fails too.
    EXPECT_FALSE(parse_json_as<UnitStance>(R"({"Attack":0})").ok());
    EXPECT_FALSE(parse_json_as<StarTier>(R"("Legendary")").ok());
}

}  // namespace
}  // namespace quill
