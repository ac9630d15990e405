// Items: the loot draw of a dead star (and of starting items) and picking dropped items up.
#include "sim/loot.h"

#include <cmath>

#include "core/f32.h"

namespace quill {

namespace {

// Squared pick-up reach, compared against squared distances so no square root is needed; 625 is 25
// × 25, and a unit exactly 25 away still counts.
constexpr float PICKUP_REACH_SQ = 625.0f;

// Lowest roll (of [0, 100)) of Uncommon, Rare and Legendary per tier.
struct RarityThresholds {
    uint32_t uncommon;
    uint32_t rare;
    uint32_t legendary;
};

// Each band starts at its threshold and ends just below the next one. For Weak, rolls 0–64 are
// Common, 65–89 Uncommon, 90–97 Rare and 98–99 Legendary, so Legendary comes from 2 of 100 rolls.
RarityThresholds thresholds(StarTier tier) {
    switch (tier) {
        case StarTier::Weak: return {65, 90, 98};
        case StarTier::Medium: return {40, 75, 93};
        case StarTier::Strong: return {15, 45, 80};
    }
    // Reached only for a tier value outside the three cases, which then uses the Weak table.
    return {65, 90, 98};
}

float rarity_scale(ItemRarity rarity) {
    switch (rarity) {
        case ItemRarity::Common: return 1.0f;
        case ItemRarity::Uncommon: return 1.25f;
        case ItemRarity::Rare: return 1.5f;
        case ItemRarity::Legendary: return 2.0f;
    }
    return 1.0f;
}

// HealthRegen is stepped per rarity instead of multiplied, so Legendary gives 5 where the 2×
// multiplier would give 2.
int32_t regen_of_rarity(ItemRarity rarity) {
    switch (rarity) {
        case ItemRarity::Common: return 1;
        case ItemRarity::Uncommon: return 2;
        case ItemRarity::Rare: return 3;
        case ItemRarity::Legendary: return 5;
    }
    return 1;
}

// Every field except the id keeps ItemKind's defaults; the tests expect a kind without a unit type
// to report Square.
ItemKind plain(ItemKindId id) {
    ItemKind k;
    k.id = id;
    return k;
}

ItemKind with_float(ItemKindId id, UnitType t, float v) {
    ItemKind k = plain(id);
    // A drawn unit type is stored only when the kind carries one, so kinds without one keep the
    // default whatever t was.
    if (item_has_unit_type(id)) k.unit_type = t;
    k.value_f = v;
    return k;
}

ItemKind with_int(ItemKindId id, UnitType t, int32_t v) {
    ItemKind k = plain(id);
    if (item_has_unit_type(id)) k.unit_type = t;
    k.value_i = v;
    return k;
}

// The unit type is drawn before the kind, even for kinds that carry none.
ItemKind draw_base_item(ChaCha8Rng& rng, ItemRarity rarity) {
    // Both words are always drawn, t first and then k; swapping or skipping either changes every
    // later item from the same seed.
    const uint32_t t = rng.gen_range_u32(0, 3);
    const uint32_t k = rng.gen_range_u32(0, 10);
    return scaled_base_item(k, static_cast<UnitType>(t), rarity);
}

}  // namespace

// Checks run from the rarest band down, so the first match wins: Medium roll 93 gives Legendary
// and 92 gives Rare. Any roll of 100 or more would also give Legendary.
ItemRarity rarity_for_roll(StarTier tier, uint32_t roll) {
    const RarityThresholds t = thresholds(tier);
    if (roll >= t.legendary) return ItemRarity::Legendary;
    if (roll >= t.rare) return ItemRarity::Rare;
    if (roll >= t.uncommon) return ItemRarity::Uncommon;
    return ItemRarity::Common;
}

ItemKind scaled_base_item(uint32_t k, UnitType t, ItemRarity rarity) {
    const float m = rarity_scale(rarity);
    // Integer amounts round halves away from zero: 2 x 1.25 = 2.5 gives 3.
    const auto scaled_int = [m](float base) { return sat_cast<int32_t>(std::round(base * m)); };
    // k 9 and any k of 10 or more take the default branch, HealthRegen.
    switch (k) {
        case 0: return with_float(ItemKindId::DamageMult, t, 0.1f * m);
        case 1: return with_float(ItemKindId::SpeedMult, t, 0.1f * m);
        case 2: return with_int(ItemKindId::Armor, t, scaled_int(2.0f));
        case 3: return with_float(ItemKindId::SpawnRateMult, t, 0.1f * m);
        case 4: return with_float(ItemKindId::HpMult, t, 0.1f * m);
        case 5: return with_float(ItemKindId::CircleFireSpeedMult, t, 0.1f * m);
        case 6: return with_float(ItemKindId::ResourceRateMult, t, 0.1f * m);
        // Vision starts from 0.15 rather than 0.1. The product is computed in f32, so Rare gives
        // 0.15f × 1.5, one ulp above 0.225f.
        case 7: return with_float(ItemKindId::VisionMult, t, 0.15f * m);
        case 8: return with_int(ItemKindId::BonusHematite, t, scaled_int(100.0f));
        default: return with_int(ItemKindId::HealthRegen, t, regen_of_rarity(rarity));
    }
}

std::pair<ItemKind, ItemRarity> generate_loot(ChaCha8Rng& rng, StarTier tier) {
    const ItemRarity rarity = rarity_for_roll(tier, rng.gen_range_u32(0, 100));
    switch (rarity) {
        case ItemRarity::Common:
        case ItemRarity::Uncommon: return {draw_base_item(rng, rarity), rarity};
        case ItemRarity::Rare: {
            // s values 0–9 (10 of 12) are not reused as k: the base item draws two fresh words, so
            // this path takes 4 draws in all.
            const uint32_t s = rng.gen_range_u32(0, 12);
            if (s == 10) return {plain(ItemKindId::Ballistics), rarity};
            // CircleRangeMult is fixed at Square and 0.2 and is not scaled by rarity.
            if (s == 11) return {with_float(ItemKindId::CircleRangeMult, UnitType::Square, 0.2f), rarity};
            return {draw_base_item(rng, rarity), rarity};
        }
        case ItemRarity::Legendary: {
            const uint32_t s = rng.gen_range_u32(0, 13);
            if (s == 10) {
                // Cleave's unit type is a third draw and can only be Square or Triangle.
                const UnitType t = rng.gen_range_u32(0, 2) == 0 ? UnitType::Square : UnitType::Triangle;
                ItemKind cleave = plain(ItemKindId::Cleave);
                // Set directly, without the item_has_unit_type check the helpers apply.
                cleave.unit_type = t;
                return {cleave, rarity};
            }
            if (s == 11) return {plain(ItemKindId::ExtraProjectile), rarity};
            if (s == 12) return {plain(ItemKindId::SplashDamage), rarity};
            return {draw_base_item(rng, rarity), rarity};
        }
    }
    // Reached only for a rarity value outside the four cases.
    return {draw_base_item(rng, rarity), rarity};
}

std::pair<ItemKind, ItemRarity> generate_starting_item(ChaCha8Rng& rng) {
    return generate_loot(rng, StarTier::Weak);
}

std::vector<ItemPickup> process_item_pickups(std::vector<DroppedItem>& items,
                                             const std::vector<Unit>& units,
                                             std::array<PlayerBuffs, 8>& buffs) {
    std::vector<ItemPickup> pickups;
    // kept is the write index for compaction: items nobody takes slide forward in their original
    // order, and the tail is cut off after the loop.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const DroppedItem& item = items[i];
        const Unit* taker = nullptr;
        // The first unit in list order within reach takes the item, not the nearest one, and the
        // unit's seat does not matter.
        for (const Unit& u : units) {
            const float dx = u.pos.x - item.pos.x;
            const float dy = u.pos.y - item.pos.y;
            if (dx * dx + dy * dy <= PICKUP_REACH_SQ) {
                taker = &u;
                break;
            }
        }
        if (taker == nullptr) {
            // Skips a self-move while no item has been taken yet.
            if (kept != i) items[kept] = std::move(items[i]);
            ++kept;
            continue;
        }
        // item still points into items. A taken slot is never copied forward; a later kept item
        // overwrites it or the final resize drops it.
        std::string text = item.kind.description();
        text += " (";
        text += item_rarity_name(item.rarity);
        text += ")";
        // owner indexes the 8-entry array directly, so it must be below 8.
        buffs[taker->owner].apply_item(item.kind, item.rarity);
        pickups.push_back(ItemPickup{std::move(text), taker->owner, item.pos});
    }
    items.resize(kept);
    return pickups;
}

}  // namespace quill
