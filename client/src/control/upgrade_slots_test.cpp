/*
 * Checks the slot table of every building kind. It also checks that the input's price equals the
 * simulation's upgrade_base_price at several levels, apart from the healing aura past level 0.
 */
#include "control/upgrade_slots.h"

#include <gtest/gtest.h>

#include "sim/economy.h"

namespace quill {
namespace {

// One row per kind; ArrowTower has four empty slots.
TEST(UpgradeSlots, SlotsPerKind) {
    using U = UpgradeType;
    using Row = std::array<std::optional<UpgradeType>, 4>;
    const struct { BuildingKind kind; Row slots; } cases[] = {
        {BuildingKind::Squarracks, {U::SpawnRate, U::WeaponDamage, U::Armor, U::MoveSpeed}},
        {BuildingKind::Circhery, {U::SpawnRate, U::WeaponDamage, U::Armor, std::nullopt}},
        {BuildingKind::Triables, {U::SpawnRate, U::WeaponDamage, U::Armor, U::MoveSpeed}},
        {BuildingKind::Hematite, {U::MiningRate, U::HealingAura, std::nullopt, std::nullopt}},
        {BuildingKind::ArrowTower, {std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(building_kind_name(c.kind));
        for (size_t slot = 0; slot < 4; ++slot) EXPECT_EQ(upgrade_in_slot(c.kind, slot), c.slots[slot]) << slot;
        // Slot 4 is one past the last slot and must be none for every kind.
        EXPECT_EQ(upgrade_in_slot(c.kind, 4), std::nullopt);
    }
}

// The input's price agrees with the simulation's wherever the simulation sells; it differs only
// for a second aura, which the input still sends for 500.
TEST(UpgradeSlots, CostMatchesTheSimulationsPrice) {
    // ArrowTower is left out because it has no upgrade to price.
    const BuildingKind kinds[] = {BuildingKind::Squarracks, BuildingKind::Circhery, BuildingKind::Triables,
                                  BuildingKind::Hematite};
    for (BuildingKind kind : kinds) {
        for (size_t slot = 0; slot < 4; ++slot) {
            const std::optional<UpgradeType> u = upgrade_in_slot(kind, slot);
            if (!u) continue;
            for (uint32_t level : {0u, 1u, 2u, 7u}) {
                SCOPED_TRACE(::testing::Message() << building_kind_name(kind) << " " << upgrade_type_name(*u) << " "
                                                  << level);
                const std::optional<int32_t> sim = upgrade_base_price(kind, *u, level);
                // The simulation refuses a second aura, but the input still asks 500 so the
                // request is sent and the simulation decides.
                if (*u == UpgradeType::HealingAura && level > 0) {
                    EXPECT_EQ(sim, std::nullopt);
                    EXPECT_EQ(upgrade_input_cost(*u, level), 500);
                } else {
                    ASSERT_TRUE(sim.has_value());
                    EXPECT_EQ(upgrade_input_cost(*u, level), *sim);
                }
            }
        }
    }
    // At the largest level, 250 × 2^32 only fits because the product is taken in int64; 250 is
    // MoveSpeed's price per level, as level 0 and the other levels above show.
    EXPECT_EQ(upgrade_input_cost(UpgradeType::MoveSpeed, 4294967295u), 250LL * 4294967296LL);  // no overflow
}

}  // namespace
}  // namespace quill
