// Upgrade slots per building kind and their prices.
#include "control/upgrade_slots.h"

namespace quill {

std::optional<UpgradeType> upgrade_in_slot(BuildingKind kind, std::size_t slot) {
    using U = UpgradeType;
    using Slots = std::array<std::optional<UpgradeType>, UPGRADE_SLOT_COUNT>;
    static constexpr Slots PRODUCTION{U::SpawnRate, U::WeaponDamage, U::Armor, U::MoveSpeed};
    static constexpr Slots CIRCHERY{U::SpawnRate, U::WeaponDamage, U::Armor, std::nullopt};
    static constexpr Slots HEMATITE{U::MiningRate, U::HealingAura, std::nullopt, std::nullopt};
    if (slot >= UPGRADE_SLOT_COUNT) return std::nullopt;
    switch (kind) {
        case BuildingKind::Squarracks:
        case BuildingKind::Triables: return PRODUCTION[slot];
        case BuildingKind::Circhery: return CIRCHERY[slot];
        case BuildingKind::Hematite: return HEMATITE[slot];
        case BuildingKind::ArrowTower: return std::nullopt;
    }
    return std::nullopt;
}

int64_t upgrade_input_cost(UpgradeType upgrade, uint32_t level) {
    int64_t per_level = 0;
    switch (upgrade) {
        case UpgradeType::SpawnRate: per_level = 150; break;
        case UpgradeType::WeaponDamage: per_level = 200; break;
        case UpgradeType::Armor: per_level = 200; break;
        case UpgradeType::MoveSpeed: per_level = 250; break;
        case UpgradeType::MiningRate: per_level = 100; break;
        case UpgradeType::HealingAura: return 500;
    }
    return per_level * (static_cast<int64_t>(level) + 1);
}

}  // namespace quill
