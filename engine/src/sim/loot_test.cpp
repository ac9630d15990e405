// Items: the loot draw of a dead star (and of starting items) and picking dropped items up.
#include "sim/loot.h"

#include <bit>
#include <gtest/gtest.h>

namespace quill {
namespace {

// Each tier is checked at both edges of every band: the last roll of one rarity and the first roll
// of the next.
TEST(LootRarity, ThresholdsByTier) {
    const struct { StarTier tier; uint32_t roll; ItemRarity want; } cases[] = {
        {StarTier::Weak, 0, ItemRarity::Common},       {StarTier::Weak, 64, ItemRarity::Common},
        {StarTier::Weak, 65, ItemRarity::Uncommon},    {StarTier::Weak, 89, ItemRarity::Uncommon},
        {StarTier::Weak, 90, ItemRarity::Rare},        {StarTier::Weak, 97, ItemRarity::Rare},
        {StarTier::Weak, 98, ItemRarity::Legendary},   {StarTier::Weak, 99, ItemRarity::Legendary},
        {StarTier::Medium, 39, ItemRarity::Common},    {StarTier::Medium, 40, ItemRarity::Uncommon},
        {StarTier::Medium, 74, ItemRarity::Uncommon},  {StarTier::Medium, 75, ItemRarity::Rare},
        {StarTier::Medium, 92, ItemRarity::Rare},      {StarTier::Medium, 93, ItemRarity::Legendary},
        {StarTier::Strong, 14, ItemRarity::Common},    {StarTier::Strong, 15, ItemRarity::Uncommon},
        {StarTier::Strong, 44, ItemRarity::Uncommon},  {StarTier::Strong, 45, ItemRarity::Rare},
        {StarTier::Strong, 79, ItemRarity::Rare},      {StarTier::Strong, 80, ItemRarity::Legendary},
    };
    for (const auto& c : cases) {
        // Labels each failing case with its tier and roll, since the loop shares a single
        // assertion site.
        SCOPED_TRACE(::testing::Message() << "tier " << int(c.tier) << " roll " << c.roll);
        EXPECT_EQ(rarity_for_roll(c.tier, c.roll), c.want);
    }
}

// The cases cover every rarity step for several kinds. Armor shows rounding: 2 × 1.25 = 2.5 gives
// 3, and 2 × 1.5 = 3 also gives 3.
TEST(LootScaling, ValuesByRarity) {
    constexpr auto C = ItemRarity::Common;
    constexpr auto U = ItemRarity::Uncommon;
    constexpr auto R = ItemRarity::Rare;
    constexpr auto L = ItemRarity::Legendary;
    const struct { uint32_t k; ItemRarity rarity; ItemKindId id; float f; int32_t i; } cases[] = {
        {0, C, ItemKindId::DamageMult, 0.1f, 0},      {0, U, ItemKindId::DamageMult, 0.125f, 0},
        {0, R, ItemKindId::DamageMult, 0.15f, 0},     {0, L, ItemKindId::DamageMult, 0.2f, 0},
        {1, U, ItemKindId::SpeedMult, 0.125f, 0},     {3, R, ItemKindId::SpawnRateMult, 0.15f, 0},
        {4, L, ItemKindId::HpMult, 0.2f, 0},          {5, C, ItemKindId::CircleFireSpeedMult, 0.1f, 0},
        {6, U, ItemKindId::ResourceRateMult, 0.125f, 0},
        {7, C, ItemKindId::VisionMult, 0.15f, 0},     {7, U, ItemKindId::VisionMult, 0.1875f, 0},
        {7, R, ItemKindId::VisionMult, 0x1.cccccep-3f, 0},  // f32 0.15 x 1.5, one ulp above 0.225f
           {7, L, ItemKindId::VisionMult, 0.3f, 0},
        {2, C, ItemKindId::Armor, 0.0f, 2},           {2, U, ItemKindId::Armor, 0.0f, 3},
        {2, R, ItemKindId::Armor, 0.0f, 3},           {2, L, ItemKindId::Armor, 0.0f, 4},
        {8, C, ItemKindId::BonusHematite, 0.0f, 100}, {8, U, ItemKindId::BonusHematite, 0.0f, 125},
        {8, R, ItemKindId::BonusHematite, 0.0f, 150}, {8, L, ItemKindId::BonusHematite, 0.0f, 200},
        {9, C, ItemKindId::HealthRegen, 0.0f, 1},     {9, U, ItemKindId::HealthRegen, 0.0f, 2},
        {9, R, ItemKindId::HealthRegen, 0.0f, 3},     {9, L, ItemKindId::HealthRegen, 0.0f, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "k " << c.k << " rarity " << int(c.rarity));
        // Triangle is passed for every case, so a kind without a unit type must come back with the
        // default Square instead.
        const ItemKind item = scaled_base_item(c.k, UnitType::Triangle, c.rarity);
        EXPECT_EQ(item.id, c.id);
        // Compares bit patterns, so a result one ulp off fails; hexfloat prints the exact value on
        // failure.
        EXPECT_EQ(std::bit_cast<uint32_t>(item.value_f), std::bit_cast<uint32_t>(c.f))
            << std::hexfloat << item.value_f;
        EXPECT_EQ(item.value_i, c.i);
        EXPECT_EQ(item.unit_type, item_has_unit_type(c.id) ? UnitType::Triangle : UnitType::Square);
    }
}

// Replays the draws the loot table prescribes on a copy of the generator and checks that
// generate_loot took exactly those words and built the item they name. Seeds are walked
// until every branch (including the three-draw Legendary Cleave) was seen.
struct LootOracle {
    ItemRarity rarity;
    int draws;
    ItemKindId id;
    UnitType unit_type;
};

// Mirrors generate_loot's sequence of draws independently. draws counts the words taken: 1 for the
// roll, then 2 more for a base item.
LootOracle predict(ChaCha8Rng& rng, StarTier tier) {
    const uint32_t r = rng.gen_range_u32(0, 100);
    const ItemRarity rarity = rarity_for_roll(tier, r);
    // Captures rng by reference, so the base draws advance the same replica after the roll (and
    // after s, when there is one).
    const auto base = [&](int draws_before) {
        const uint32_t t = rng.gen_range_u32(0, 3);
        const uint32_t k = rng.gen_range_u32(0, 10);
        const ItemKind item = scaled_base_item(k, static_cast<UnitType>(t), rarity);
        return LootOracle{rarity, draws_before + 2, item.id, item.unit_type};
    };
    // base(1) gives 3 draws for Common and Uncommon; base(2) below gives 4, because s was drawn
    // first.
    if (rarity == ItemRarity::Common || rarity == ItemRarity::Uncommon) return base(1);
    if (rarity == ItemRarity::Rare) {
        const uint32_t s = rng.gen_range_u32(0, 12);
        // Specials other than Cleave keep ItemKind's default unit type, Square.
        if (s == 10) return {rarity, 2, ItemKindId::Ballistics, UnitType::Square};
        if (s == 11) return {rarity, 2, ItemKindId::CircleRangeMult, UnitType::Square};
        return base(2);
    }
    // Only Legendary rolls get this far.
    const uint32_t s = rng.gen_range_u32(0, 13);
    if (s == 10) {
        const uint32_t c = rng.gen_range_u32(0, 2);
        return {rarity, 3, ItemKindId::Cleave, c == 0 ? UnitType::Square : UnitType::Triangle};
    }
    if (s == 11) return {rarity, 2, ItemKindId::ExtraProjectile, UnitType::Square};
    if (s == 12) return {rarity, 2, ItemKindId::SplashDamage, UnitType::Square};
    return base(2);
}

TEST(GenerateLoot, TakesExactlyTheTablesDraws) {
    int seen_cleave = 0, seen_special = 0, seen_rare_base = 0, seen_common = 0;
    for (uint64_t seed = 0; seed < 4000; ++seed) {
        // seed % 3 cycles through the three tiers, so every tier is tried with about 1333 seeds.
        const StarTier tier = static_cast<StarTier>(seed % 3);
        ChaCha8Rng rng = ChaCha8Rng::seed_from_u64(seed);
        // The copy is taken before any draw, so both generators start from the same state.
        ChaCha8Rng replica = rng;
        const LootOracle want = predict(replica, tier);
        const auto [item, rarity] = generate_loot(rng, tier);
        SCOPED_TRACE(::testing::Message() << "seed " << seed << " tier " << int(tier));
        ASSERT_EQ(rarity, want.rarity);
        ASSERT_EQ(item.id, want.id);
        ASSERT_EQ(item.unit_type, want.unit_type);
        // Equal generator states after both runs prove that generate_loot consumed exactly the
        // predicted number of words.
        ASSERT_EQ(rng, replica);  // same words consumed: the next caller sees the same stream
        // Cleave is counted first because its 3 draws would otherwise be counted with
        // Common/Uncommon. Any other 2-draw item is a special, the remaining Rare or Legendary
        // items are 4-draw base items, and the rest are 3-draw Common or Uncommon.
        if (want.id == ItemKindId::Cleave) {
            ++seen_cleave;
            EXPECT_EQ(want.draws, 3);
        } else if (want.draws == 2) {
            ++seen_special;
        } else if (want.rarity == ItemRarity::Rare || want.rarity == ItemRarity::Legendary) {
            ++seen_rare_base;
        } else {
            ++seen_common;
        }
        if (item.id == ItemKindId::CircleRangeMult) {
            // CircleRangeMult keeps exactly 0.2 at any tier, since it is not scaled.
            EXPECT_EQ(item.value_f, 0.2f);
        }
    }
    // Without these checks the loop could pass without ever reaching a branch, for example if no
    // seed rolled Cleave.
    EXPECT_GT(seen_cleave, 0);
    EXPECT_GT(seen_special, 0);
    EXPECT_GT(seen_rare_base, 0);
    EXPECT_GT(seen_common, 0);
}

// roll is a fresh copy, so its first draw repeats the rarity roll. Specials exist only for Rare
// and Legendary, which Weak gives from 90.
TEST(GenerateLoot, StartingItemsAreWeakLootAndSpecialOnlyFromRollNinety) {
    for (uint64_t seed = 0; seed < 3000; ++seed) {
        ChaCha8Rng rng = ChaCha8Rng::seed_from_u64(seed);
        ChaCha8Rng weak = rng;
        ChaCha8Rng roll = rng;
        const auto item = generate_starting_item(rng);
        // Equality covers both kind and rarity, drawn from the same seed.
        EXPECT_EQ(item, generate_loot(weak, StarTier::Weak));
        const bool special = item.first.id == ItemKindId::Ballistics ||
                             item.first.id == ItemKindId::CircleRangeMult ||
                             item.first.id == ItemKindId::Cleave ||
                             item.first.id == ItemKindId::ExtraProjectile ||
                             item.first.id == ItemKindId::SplashDamage;
        if (special) {
            EXPECT_GE(roll.gen_range_u32(0, 100), 90u) << "seed " << seed;
        }
    }
}

// Only the id, owner and position vary; every unit is a Square.
Unit unit_at(uint32_t id, PlayerId owner, float x, float y) {
    return make_unit(id, UnitType::Square, owner, Position{x, y}, 100, 0.0f);
}

DroppedItem item_at(uint32_t id, float x, float y, ItemKind kind, ItemRarity rarity) {
    DroppedItem d;
    d.id = id;
    d.pos = {x, y};
    d.kind = kind;
    d.rarity = rarity;
    return d;
}

// Built the way generate_loot builds Cleave, with the unit type set directly.
ItemKind cleave_for(UnitType t) {
    ItemKind k;
    k.id = ItemKindId::Cleave;
    k.unit_type = t;
    return k;
}

TEST(ProcessItemPickups, FirstUnitInListOrderTakesIt) {
    std::array<PlayerBuffs, 8> buffs{};
    std::vector<DroppedItem> items = {
        item_at(50, 100.0f, 100.0f, cleave_for(UnitType::Triangle), ItemRarity::Legendary)};
    // Seat 3's unit is nearer but later in the list; seat 1's stands exactly 25 away.
    const std::vector<Unit> units = {unit_at(1, 1, 125.0f, 100.0f), unit_at(2, 3, 101.0f, 100.0f)};
    const auto got = process_item_pickups(items, units, buffs);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].text, "Triangle cleave (cone attack on every hit) (Legendary)");
    EXPECT_EQ(got[0].seat, 1);
    EXPECT_EQ(got[0].pos, (Position{100.0f, 100.0f}));
    EXPECT_TRUE(items.empty());
    // Only the taker's seat receives the item; the other seat's Triangle flag stays unset.
    EXPECT_TRUE(buffs[1].cleave[2]);
    EXPECT_FALSE(buffs[3].cleave[2]);
    // The seat's collected list records the same text as the pick-up report.
    EXPECT_EQ(buffs[1].collected_items, std::vector<std::string>{got[0].text});
}

TEST(ProcessItemPickups, OneUnitTakesSeveralItemsAndFarItemsStayInOrder) {
    std::array<PlayerBuffs, 8> buffs{};
    ItemKind armor;
    armor.id = ItemKindId::Armor;
    armor.unit_type = UnitType::Square;
    armor.value_i = 3;
    ItemKind hematite;
    hematite.id = ItemKindId::BonusHematite;
    hematite.value_i = 100;
    // Item 11 (dy 10) and item 13 (dx 10) are in reach. Item 14 at dy 25.01 is just outside, and
    // items 10 and 12 are far away.
    std::vector<DroppedItem> items = {
        item_at(10, 500.0f, 500.0f, armor, ItemRarity::Uncommon),
        item_at(11, 100.0f, 110.0f, armor, ItemRarity::Rare),
        item_at(12, 900.0f, 900.0f, hematite, ItemRarity::Common),
        item_at(13, 110.0f, 100.0f, hematite, ItemRarity::Common),
        item_at(14, 100.0f, 125.01f, hematite, ItemRarity::Common),
    };
    const std::vector<Unit> units = {unit_at(1, 2, 100.0f, 100.0f)};
    const auto got = process_item_pickups(items, units, buffs);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].text, "+3 Square armor (Rare)");
    EXPECT_EQ(got[1].text, "+100 Hematite (Common)");
    // The Rare armor adds its stored value of 3 unchanged; rarity is not applied a second time.
    EXPECT_EQ(buffs[2].armor[0], 3);
    EXPECT_EQ(buffs[2].pending_hematite, 100);
    // Compaction keeps the untaken items 10, 12 and 14 in their original order.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].id, 10u);
    EXPECT_EQ(items[1].id, 12u);
    EXPECT_EQ(items[2].id, 14u);
}

}  // namespace
}  // namespace quill
