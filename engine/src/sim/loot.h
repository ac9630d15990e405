// Items: the loot draw of a dead star (and of starting items) and picking dropped items up.
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "core/rng.h"
#include "sim/entity.h"

namespace quill {

// One item taken this tick: "{description} ({rarity})", the taker's seat, where it lay.
struct ItemPickup {
    std::string text;
    PlayerId seat = 0;
    Position pos;
    friend bool operator==(const ItemPickup&, const ItemPickup&) = default;
};

// Rarity of a roll r from [0, 100) at a star tier (Weak: Rare from 90, Legendary from 98).
ItemRarity rarity_for_roll(StarTier tier, uint32_t roll);

// Base item k of [0, 10) for unit type t, scaled by rarity: f32 values times 1, 1.25, 1.5
// or 2; Armor and BonusHematite rounded half away from zero; HealthRegen 1, 2, 3, 5.
// Kinds without a unit type keep the default one.
ItemKind scaled_base_item(uint32_t k, UnitType t, ItemRarity rarity);

// Draws one item for a star of `tier`: rarity, then a special item or a unit type and a base
// item, scaled by rarity. Takes 3 draws for a Common or Uncommon item, 2 for Ballistics,
// CircleRangeMult, ExtraProjectile and SplashDamage, 3 for Cleave (its unit type is a draw
// of its own) and 4 for a Rare or Legendary base item. Replays depend on that count.
std::pair<ItemKind, ItemRarity> generate_loot(ChaCha8Rng& rng, StarTier tier);

// A starting item: the loot of a Weak star.
std::pair<ItemKind, ItemRarity> generate_starting_item(ChaCha8Rng& rng);

// Gives each dropped item to the first unit in list order within 25 of it, of any seat,
// folds it into that seat's buffs and removes it; returns the pick-ups in item order.
std::vector<ItemPickup> process_item_pickups(std::vector<DroppedItem>& items,
                                             const std::vector<Unit>& units,
                                             std::array<PlayerBuffs, 8>& buffs);

}  // namespace quill
