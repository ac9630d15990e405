// Upgrade slots per building kind and their prices.
#include "control/upgrade_slots.h"

#include "sim/economy.h"

namespace quill {

// Squarracks and Triables share one table. Each table is static constexpr, so a lookup only
// indexes into it.
std::optional<UpgradeType> upgrade_in_slot(BuildingKind kind, std::size_t slot) {
    using U = UpgradeType;
    using Slots = std::array<std::optional<UpgradeType>, UPGRADE_SLOT_COUNT>;
    static constexpr Slots PRODUCTION{U::SpawnRate, U::WeaponDamage, U::Armor, U::MoveSpeed};
    static constexpr Slots CIRCHERY{U::SpawnRate, U::WeaponDamage, U::Armor, std::nullopt};
    static constexpr Slots HEMATITE{U::MiningRate, U::HealingAura, std::nullopt, std::nullopt};
    // Checked before any indexing, so slot 4 and above return none for every kind.
    if (slot >= UPGRADE_SLOT_COUNT) return std::nullopt;
    switch (kind) {
        case BuildingKind::Squarracks:
        case BuildingKind::Triables: return PRODUCTION[slot];
        case BuildingKind::Circhery: return CIRCHERY[slot];
        case BuildingKind::Hematite: return HEMATITE[slot];
        case BuildingKind::ArrowTower: return std::nullopt;
    }
    // Reached only for a kind value outside the listed enumerators.
    return std::nullopt;
}

int64_t upgrade_input_cost(UpgradeType upgrade, uint32_t level) {
    // The aura price ignores the level, so a second aura is still priced and sent.
    if (upgrade == UpgradeType::HealingAura) return HEALING_AURA_PRICE;
    // Level 2 of an upgrade priced 150 per level costs 150 × 3 = 450. The widening to int64 comes
    // before the + 1, so level 4294967295 cannot wrap.
    return upgrade_price_per_level(upgrade) * (static_cast<int64_t>(level) + 1);
}

}  // namespace quill
