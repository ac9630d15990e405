// The four upgrade slots of each building kind and the price the input checks before sending.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "sim/entity.h"

namespace quill {

inline constexpr std::size_t UPGRADE_SLOT_COUNT = 4;

// The upgrade behind slot 0 to 3 of a kind (the Upgrade0 to Upgrade3 keys), or none.
std::optional<UpgradeType> upgrade_in_slot(BuildingKind kind, std::size_t slot);

// Price of the next level before the seat's cost multiplier: the simulation's price per level
// (upgrade_price_per_level) times level + 1; HealingAura a flat 500 at
// any level (unlike the simulation's price, which refuses a second aura: the client sends and
// the simulation decides). In i64, so no level overflows.
int64_t upgrade_input_cost(UpgradeType upgrade, uint32_t level);

}  // namespace quill
