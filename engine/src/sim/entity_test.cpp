// The vocabulary of a match: item texts and effects, upgrade bonuses, buffs in JSON.
#include "sim/entity.h"

#include <bit>
#include <cstdint>
#include <limits>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/bits_test_fixture.h"
#include "core/json.h"

namespace quill {
namespace {

using test::bits;

// item_f leaves value_i at zero and item_i leaves value_f at zero, matching the rule that unused
// parts of an item stay zero.
ItemKind item_f(ItemKindId id, UnitType t, float v) { return ItemKind{id, t, v, 0}; }
ItemKind item_i(ItemKindId id, UnitType t, int32_t v) { return ItemKind{id, t, 0.0f, v}; }
// This is for variants that use neither the unit type nor a number. Square is used only as a
// filler.
ItemKind plain_item(ItemKindId id) { return ItemKind{id, UnitType::Square, 0.0f, 0}; }

// Each of the fifteen variants appears once, plus a negative Armor amount to show how a negative
// number is rendered.
TEST(ItemDescription, EveryVariantHasItsText) {
    // The unit type in non-unit rows, such as Square for CircleRangeMult, checks that the
    // description ignores it. The last row shows that the literal plus stays in front of a minus.
    const struct { ItemKind item; const char* want; } cases[] = {
        {plain_item(ItemKindId::ExtraProjectile), "+1 Circle projectile"},
        {plain_item(ItemKindId::Ballistics), "Ballistics"},
        {item_f(ItemKindId::DamageMult, UnitType::Triangle, 0.15f), "+15% Triangle damage"},
        {item_f(ItemKindId::SpeedMult, UnitType::Circle, 0.1f), "+10% Circle speed"},
        {item_i(ItemKindId::Armor, UnitType::Square, 3), "+3 Square armor"},
        {item_f(ItemKindId::SpawnRateMult, UnitType::Catapult, 0.2f), "+20% Catapult spawn rate"},
        {item_f(ItemKindId::HpMult, UnitType::Circle, 0.5f), "+50% Circle HP"},
        {item_f(ItemKindId::CircleRangeMult, UnitType::Square, 0.2f), "+20% Circle attack range"},
        {item_f(ItemKindId::CircleFireSpeedMult, UnitType::Square, 0.3f), "+30% Circle attack speed"},
        {plain_item(ItemKindId::SplashDamage), "Circles deal splash damage on impact"},
        {ItemKind{ItemKindId::Cleave, UnitType::Triangle, 0.0f, 0}, "Triangle cleave (cone attack on every hit)"},
        {item_f(ItemKindId::ResourceRateMult, UnitType::Square, 0.25f), "+25% resource income rate"},
        {item_i(ItemKindId::BonusHematite, UnitType::Square, 100), "+100 Hematite"},
        {item_i(ItemKindId::HealthRegen, UnitType::Square, 2), "Units regenerate 2 HP every 30 ticks"},
        {item_f(ItemKindId::VisionMult, UnitType::Square, 0.15f), "+15% unit vision range"},
        {item_i(ItemKindId::Armor, UnitType::Circle, -4), "+-4 Circle armor"},
    };
    for (const auto& c : cases) {
        // The expected text labels each iteration, so a failure names its row.
        SCOPED_TRACE(c.want);
        EXPECT_EQ(c.item.description(), c.want);
    }
}

// The hundredfold is taken in f32 and printed with ties to even.
TEST(ItemDescription, PercentRoundsTheF32HundredfoldHalfToEven) {
    // The expected results follow round-half-to-even on the f32 product, not on the decimal
    // literal.
    const struct { float value; const char* want; } cases[] = {
        {0.125f, "+12% Square damage"},   // 12.5 exactly: even neighbour
        {0.135f, "+14% Square damage"},   // 13.500001 in f32: above the tie
        {0.145f, "+14% Square damage"},   // 14.5 exactly: even neighbour
        {0.155f, "+16% Square damage"},   // 15.5 rounds up to the even 16
        {0.005f, "+0% Square damage"},    // 0.5 exactly: even neighbour 0
        {0.015f, "+2% Square damage"},    // 1.5 exactly: even neighbour 2
        {0.025f, "+2% Square damage"},    // 2.5 exactly: even neighbour
        {0.285f, "+28% Square damage"},   // 28.5 exactly: even neighbour
        {1.0f, "+100% Square damage"},
        {-0.1f, "+-10% Square damage"},
        {-0.001f, "+-0% Square damage"},
        {0.0f, "+0% Square damage"},
    };
    for (const auto& c : cases) {
        // The trace shows the exact input bits and the f32 product, which reveals whether a case
        // sits on a tie or just above one.
        SCOPED_TRACE(::testing::Message() << std::hexfloat << c.value << " hundredfold " << c.value * 100.0f);
        EXPECT_EQ(item_f(ItemKindId::DamageMult, UnitType::Square, c.value).description(), c.want);
    }
}

// The values are compared through bits rather than float equality. Only slot 1 (Circle) should
// move, from 1.0 to 1.5.
TEST(ApplyItem, AddsToTheSlotAndRecordsTheText) {
    PlayerBuffs b;
    b.apply_item(item_f(ItemKindId::HpMult, UnitType::Circle, 0.5f), ItemRarity::Rare);
    EXPECT_EQ(bits(b.hp_mult[0]), bits(1.0f));
    EXPECT_EQ(bits(b.hp_mult[1]), bits(1.5f));
    EXPECT_EQ(bits(b.hp_mult[2]), bits(1.0f));
    ASSERT_EQ(b.collected_items.size(), 1u);
    EXPECT_EQ(b.collected_items[0], "+50% Circle HP (Rare)");
}

// 1.0 + 0.25 + 0.25 = 1.5, while multiplying would give 1.5625. The Legendary rarity does not
// scale the value, and both texts are kept in order.
TEST(ApplyItem, NumbersAddNeverMultiply) {
    PlayerBuffs b;
    b.apply_item(item_f(ItemKindId::DamageMult, UnitType::Square, 0.25f), ItemRarity::Common);
    b.apply_item(item_f(ItemKindId::DamageMult, UnitType::Square, 0.25f), ItemRarity::Legendary);
    EXPECT_EQ(bits(b.damage_mult[0]), bits(1.5f));
    EXPECT_EQ(b.collected_items,
              (std::vector<std::string>{"+25% Square damage (Common)", "+25% Square damage (Legendary)"}));
}

TEST(ApplyItem, CatapultItemsChangeTheSquareSlot) {
    PlayerBuffs b;
    b.apply_item(item_f(ItemKindId::SpeedMult, UnitType::Catapult, 0.1f), ItemRarity::Uncommon);
    // The expected value is written as the same f32 sum 1.0f + 0.1f, so rounding matches what
    // apply_item computes.
    EXPECT_EQ(bits(b.speed_mult[0]), bits(1.0f + 0.1f));
    EXPECT_EQ(bits(b.speed_mult[1]), bits(1.0f));
    EXPECT_EQ(b.collected_items.back(), "+10% Catapult speed (Uncommon)");
}

// The cleave flag stays set after the second item, while each application still adds its own
// record.
TEST(ApplyItem, CleaveTwiceStaysSetAndRecordsTwice) {
    PlayerBuffs b;
    const ItemKind cleave{ItemKindId::Cleave, UnitType::Square, 0.0f, 0};
    b.apply_item(cleave, ItemRarity::Legendary);
    b.apply_item(cleave, ItemRarity::Legendary);
    EXPECT_EQ(b.cleave, (std::array<bool, 3>{true, false, false}));
    EXPECT_EQ(b.collected_items.size(), 2u);
}

// Each row changes exactly the named field; everything else must stay at its default.
TEST(ApplyItem, EachVariantChangesOnlyItsField) {
    // Each row pairs an item with a function that edits a default PlayerBuffs into the expected
    // state.
    const struct { ItemKind item; void (*want)(PlayerBuffs&); } cases[] = {
        {plain_item(ItemKindId::ExtraProjectile), [](PlayerBuffs& b) { b.extra_projectiles = 1; }},
        {plain_item(ItemKindId::Ballistics), [](PlayerBuffs& b) { b.ballistics = true; }},
        {item_f(ItemKindId::DamageMult, UnitType::Triangle, 0.5f), [](PlayerBuffs& b) { b.damage_mult[2] = 1.5f; }},
        {item_f(ItemKindId::SpeedMult, UnitType::Circle, 0.5f), [](PlayerBuffs& b) { b.speed_mult[1] = 1.5f; }},
        {item_i(ItemKindId::Armor, UnitType::Triangle, 3), [](PlayerBuffs& b) { b.armor[2] = 3; }},
        {item_f(ItemKindId::SpawnRateMult, UnitType::Square, 0.5f), [](PlayerBuffs& b) { b.spawn_rate_mult[0] = 1.5f; }},
        {item_f(ItemKindId::HpMult, UnitType::Triangle, 0.5f), [](PlayerBuffs& b) { b.hp_mult[2] = 1.5f; }},
        {item_f(ItemKindId::CircleRangeMult, UnitType::Square, 0.5f), [](PlayerBuffs& b) { b.circle_range_mult = 1.5f; }},
        {item_f(ItemKindId::CircleFireSpeedMult, UnitType::Square, 0.5f), [](PlayerBuffs& b) { b.circle_fire_speed_mult = 1.5f; }},
        {plain_item(ItemKindId::SplashDamage), [](PlayerBuffs& b) { b.splash_damage = true; }},
        {ItemKind{ItemKindId::Cleave, UnitType::Circle, 0.0f, 0}, [](PlayerBuffs& b) { b.cleave[1] = true; }},
        {item_f(ItemKindId::ResourceRateMult, UnitType::Square, 0.5f), [](PlayerBuffs& b) { b.resource_rate_mult = 1.5f; }},
        {item_i(ItemKindId::BonusHematite, UnitType::Square, 100), [](PlayerBuffs& b) { b.pending_hematite = 100; }},
        {item_i(ItemKindId::HealthRegen, UnitType::Square, 2), [](PlayerBuffs& b) { b.health_regen = 2; }},
        {item_f(ItemKindId::VisionMult, UnitType::Square, 0.5f), [](PlayerBuffs& b) { b.vision_mult = 1.5f; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(item_kind_name(c.item.id));
        PlayerBuffs got;
        got.apply_item(c.item, ItemRarity::Common);
        PlayerBuffs want;
        c.want(want);
        want.collected_items.push_back(c.item.description() + " (Common)");
        // The defaulted == compares every field, so a write to any field other than the named one
        // fails the row. The record text is taken from description(), so only its suffix is
        // checked here.
        EXPECT_EQ(got, want);
    }
}

// Buffs read from a replay may already sit at the i32 limit: amounts wrap as two's complement
// rather than overflow.
TEST(ApplyItem, IntegerAmountsWrapAtTheI32Limit) {
    constexpr int32_t MAX = std::numeric_limits<int32_t>::max();
    constexpr int32_t MIN = std::numeric_limits<int32_t>::min();
    // The worked wraps are: MAX + 1 gives MIN, MIN + (-2) gives MAX - 1, MAX + 100 gives MIN + 99,
    // and MIN + (-1) gives MAX. The Catapult row also confirms that armor uses slot 0.
    const struct { ItemKind item; void (*start)(PlayerBuffs&); void (*want)(PlayerBuffs&); } cases[] = {
        {item_i(ItemKindId::Armor, UnitType::Circle, 1), [](PlayerBuffs& b) { b.armor[1] = MAX; },
         [](PlayerBuffs& b) { b.armor[1] = MIN; }},
        {item_i(ItemKindId::Armor, UnitType::Catapult, -2), [](PlayerBuffs& b) { b.armor[0] = MIN; },
         [](PlayerBuffs& b) { b.armor[0] = MAX - 1; }},
        {item_i(ItemKindId::BonusHematite, UnitType::Square, 100), [](PlayerBuffs& b) { b.pending_hematite = MAX; },
         [](PlayerBuffs& b) { b.pending_hematite = MIN + 99; }},
        {item_i(ItemKindId::HealthRegen, UnitType::Square, -1), [](PlayerBuffs& b) { b.health_regen = MIN; },
         [](PlayerBuffs& b) { b.health_regen = MAX; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(item_kind_name(c.item.id));
        PlayerBuffs got;
        c.start(got);
        got.apply_item(c.item, ItemRarity::Rare);
        PlayerBuffs want;
        c.want(want);
        want.collected_items.push_back(c.item.description() + " (Rare)");
        EXPECT_EQ(got, want);
    }
}

// Only the kind, owner and three upgrade levels are set; every other building field keeps its
// default.
Building upgraded_building(BuildingKind kind, PlayerId owner, uint32_t weapon, uint32_t armor, uint32_t speed) {
    Building b;
    b.kind = kind;
    b.owner = owner;
    b.levels[static_cast<size_t>(UpgradeType::WeaponDamage)] = weapon;
    b.levels[static_cast<size_t>(UpgradeType::Armor)] = armor;
    b.levels[static_cast<size_t>(UpgradeType::MoveSpeed)] = speed;
    return b;
}

TEST(UpgradeBonusesFromBuildings, ProductionBuildingsOfTheSeatOnly) {
    // The expected results for seat 1 are as follows. The second Squarracks (2, 0, 1) replaces the
    // first (1, 2, 3). Circhery belongs to seat 0, so slot 1 stays zero. ArrowTower and Hematite
    // are not production buildings.
    const std::vector<Building> buildings = {
        upgraded_building(BuildingKind::Squarracks, 1, 1, 2, 3),
        upgraded_building(BuildingKind::Circhery, 0, 9, 9, 9),      // another seat
        upgraded_building(BuildingKind::ArrowTower, 1, 7, 7, 7),    // never counts
        upgraded_building(BuildingKind::Triables, 1, 4, 5, 6),
        upgraded_building(BuildingKind::Squarracks, 1, 2, 0, 1),    // later one overwrites
        upgraded_building(BuildingKind::Hematite, 1, 8, 8, 8),
    };
    const UpgradeBonuses got = UpgradeBonuses::from_buildings(buildings, 1);
    EXPECT_EQ(got.weapon_damage, (std::array<uint32_t, 3>{2, 0, 4}));
    EXPECT_EQ(got.armor, (std::array<uint32_t, 3>{0, 0, 5}));
    EXPECT_EQ(got.move_speed, (std::array<uint32_t, 3>{1, 0, 6}));
    // Seat 2 owns none of the buildings, so every level comes out zero.
    EXPECT_EQ(UpgradeBonuses::from_buildings(buildings, 2), UpgradeBonuses{});
}

// ------------------------------------------------------------------------------------ JSON

PlayerBuffs sample_buffs() {
    // The result has hp_mult[1] = 1.0f + 0.1f, armor[2] = -2, cleave[0] set, pending_hematite 100,
    // extra_projectiles 1, and five records.
    PlayerBuffs b;
    b.apply_item(ItemKind{ItemKindId::HpMult, UnitType::Circle, 0.1f, 0}, ItemRarity::Rare);
    b.apply_item(ItemKind{ItemKindId::Armor, UnitType::Triangle, 0.0f, -2}, ItemRarity::Common);
    b.apply_item(ItemKind{ItemKindId::Cleave, UnitType::Square, 0.0f, 0}, ItemRarity::Legendary);
    b.apply_item(ItemKind{ItemKindId::BonusHematite, UnitType::Square, 0.0f, 100}, ItemRarity::Uncommon);
    b.apply_item(ItemKind{ItemKindId::ExtraProjectile, UnitType::Square, 0.0f, 0}, ItemRarity::Legendary);
    return b;
}

TEST(PlayerBuffsJson, SixteenKeysInDeclarationOrder) {
    // Whole floats are written with ".0", and an empty record list is written as [].
    EXPECT_EQ(to_json(PlayerBuffs{}),
              R"({"extra_projectiles":0,"ballistics":false,"damage_mult":[1.0,1.0,1.0],"speed_mult":[1.0,1.0,1.0],)"
              R"("armor":[0,0,0],"spawn_rate_mult":[1.0,1.0,1.0],"hp_mult":[1.0,1.0,1.0],"collected_items":[],)"
              R"("circle_range_mult":1.0,"circle_fire_speed_mult":1.0,"splash_damage":false,)"
              R"("cleave":[false,false,false],"resource_rate_mult":1.0,"health_regen":0,"vision_mult":1.0,)"
              R"("pending_hematite":0})");
}

TEST(PlayerBuffsJson, RoundTripsBitForBit) {
    const PlayerBuffs b = sample_buffs();
    const std::string text = to_json(b);
    Result<PlayerBuffs> back = parse_json_as<PlayerBuffs>(text);
    ASSERT_TRUE(back.ok()) << back.message();
    EXPECT_EQ(*back, b);
    // Checking the bits confirms that the float text parses back to the identical f32, not merely
    // a close value.
    EXPECT_EQ(bits(back->hp_mult[1]), bits(1.0f + 0.1f));
    // Writing the parsed value again must reproduce the same text byte for byte.
    EXPECT_EQ(to_json(*back), text);
}

TEST(PlayerBuffsJson, ArrayFormAndErrors) {
    const PlayerBuffs b = sample_buffs();
    // The values are in field order. The record list is ["a"] rather than the sample's texts, so
    // only selected fields are checked, not equality with b.
    const std::string values =
        R"([1,false,[1.0,1.0,1.0],[1.0,1.0,1.0],[0,0,-2],[1.0,1.0,1.0],[1.0,1.1,1.0],["a"],1.0,1.0,false,)"
        R"([true,false,false],1.0,0,1.0,100])";
    Result<PlayerBuffs> from_array = parse_json_as<PlayerBuffs>(values);
    ASSERT_TRUE(from_array.ok()) << from_array.message();
    EXPECT_EQ(from_array->armor[2], -2);
    EXPECT_EQ(from_array->pending_hematite, 100);
    EXPECT_EQ(from_array->collected_items, std::vector<std::string>{"a"});

    // rfind finds the comma before the final 100. Cutting there and closing the array leaves 15
    // elements.
    const std::string fifteen = values.substr(0, values.rfind(',')) + "]";
    EXPECT_THAT(parse_json_as<PlayerBuffs>(fifteen).message(),
                ::testing::HasSubstr("invalid length 15, expected struct PlayerBuffs with 16 elements"));

    std::string without_pending = to_json(b);
    // Everything from the comma before the last key is erased, including the closing brace, which
    // is then restored. This leaves an object missing only pending_hematite.
    without_pending.erase(without_pending.find(",\"pending_hematite\""));
    without_pending += "}";
    EXPECT_THAT(parse_json_as<PlayerBuffs>(without_pending).message(),
                ::testing::HasSubstr("missing field `pending_hematite`"));

    std::string with_extra = to_json(b);
    // An unknown key with a nested value is inserted right after the opening brace. It is skipped,
    // and the result still equals the sample.
    with_extra.insert(1, R"("future_field":{"a":[1,2]},)");
    Result<PlayerBuffs> extra = parse_json_as<PlayerBuffs>(with_extra);
    ASSERT_TRUE(extra.ok()) << extra.message();
    EXPECT_EQ(*extra, b);

    std::string repeated = to_json(b);
    // A key that appears twice is rejected, even though the later, original value would otherwise
    // be valid.
    repeated.insert(1, R"("health_regen":3,)");
    EXPECT_THAT(parse_json_as<PlayerBuffs>(repeated).message(), ::testing::HasSubstr("duplicate field `health_regen`"));

    // A bare string is neither an object nor an array, so reading it fails.
    EXPECT_FALSE(parse_json_as<PlayerBuffs>(R"("buffs")").ok());
}

}  // namespace
}  // namespace quill
