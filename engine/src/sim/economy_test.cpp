// Tests of income, production steps, spawn thresholds and placement of new units.
#include "sim/economy.h"

#include <gtest/gtest.h>

#include "sim/game.h"
#include "sim/state_test_fixture.h"

namespace quill {
namespace {

using test::bits;
using test::building;
using test::unit;

// Seat 0 with one building of `kind` at (1000, 1000) and a node at (300, 300) it controls.
GameState economy_state(BuildingKind kind, float richness) {
    // Building id 0 belongs to seat 0. Its node lies far from the building and is already
    // controlled by seat 0, and resources start at zero, so each test sets only the stock it
    // needs.
    GameState s = test::empty_state();
    s.buildings.push_back(building(0, kind, 0, {1000.0f, 1000.0f}));
    s.map.resource_nodes.push_back(ResourceNode{{300.0f, 300.0f}, richness, PlayerId{0}});
    s.resources = {};
    return s;
}

TEST(SeatIncome, NodeYieldsByRichnessAndMiningLevel) {
    // The last two cases add base income after the node yield: 1 + 7 and 1 − 9.
    const struct { float richness; uint32_t mining; float rate; int32_t base; int64_t want; } cases[] = {
        {1.9f, 0, 1.0f, 0, 1},     // 1.9 truncates to 1
        {1.9f, 1, 1.0f, 0, 2},     // 1.9 x 1.25 = 2.375
        {0.5f, 0, 1.0f, 0, 1},     // raised to 1
        {0.5f, 11, 1.0f, 0, 1},    // 0.5 x 3.75 = 1.875
        {0.5f, 12, 1.0f, 0, 2},    // 0.5 x 4.0
        {1.9f, 1, 1.5f, 0, 3},     // 2 x 1.5
        {1.9f, 0, 1.0f, 7, 8},
        {1.9f, 0, 1.0f, -9, -8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.richness << " level " << c.mining);
        GameState s = economy_state(BuildingKind::Squarracks, c.richness);
        Building hematite = building(1, BuildingKind::Hematite, 0, {1060.0f, 1000.0f});
        // The level may be split over several Hematites: their levels are summed.
        hematite.levels[static_cast<size_t>(UpgradeType::MiningRate)] = c.mining / 2;
        // The copy gets id 2 and the remaining levels: 11 splits into 5 and 6, and the sum is what
        // counts.
        Building second = hematite;
        second.id = 2;
        second.levels[static_cast<size_t>(UpgradeType::MiningRate)] = c.mining - c.mining / 2;
        s.buildings.push_back(hematite);
        s.buildings.push_back(second);
        s.player_buffs[0].resource_rate_mult = c.rate;
        s.base_income[0] = c.base;
        EXPECT_EQ(seat_income(s, 0), c.want);
    }
}

TEST(SeatIncome, NeedsAProductionBuilding) {
    // Hematite and ArrowTower are not production buildings, so they give 0 even with a node and
    // base 5. Triables without its node still earns the unscaled base 5.
    const struct { BuildingKind kind; bool node; int64_t want; } cases[] = {
        {BuildingKind::Hematite, true, 0}, {BuildingKind::ArrowTower, true, 0},
        {BuildingKind::Circhery, true, 1 + 5}, {BuildingKind::Triables, false, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        GameState s = economy_state(c.kind, 1.0f);
        // Clearing controlled_by leaves the node owned by no seat, so it adds nothing.
        if (!c.node) s.map.resource_nodes[0].controlled_by.reset();
        s.base_income[0] = 5;
        EXPECT_EQ(seat_income(s, 0), c.want);
        // Seat 1 owns no building at all, so its income is 0 in every case.
        EXPECT_EQ(seat_income(s, 1), 0);
    }
}

TEST(PayIncome, ClampsFileProvidedValues) {
    GameState s = economy_state(BuildingKind::Squarracks, 1.0f);
    s.resources[0] = INT32_MAX - 1;
    s.base_income[0] = INT32_MAX;
    // The income is 1 from the node plus INT32_MAX; added to INT32_MAX − 1, it clamps to INT32_MAX
    // instead of wrapping.
    pay_income(s);
    EXPECT_EQ(s.resources[0], INT32_MAX);
    s.resources[0] = INT32_MIN + 5;
    s.base_income[0] = INT32_MIN;
    // INT32_MIN + 5 plus (1 + INT32_MIN) falls below the range and clamps to INT32_MIN.
    pay_income(s);
    EXPECT_EQ(s.resources[0], INT32_MIN);
    s.base_income[0] = 0;
    s.player_buffs[0].resource_rate_mult = 1e30f;  // saturates, then the sum is clamped
    s.resources[0] = 10;
    pay_income(s);
    EXPECT_EQ(s.resources[0], INT32_MAX);
}

TEST(ProductionStepPrice, CeilsTheF32Product) {
    // 1.1 × 3 in f32 is just above 3.3, so it rounds up to 4, and 0.5 × 3 = 1.5 rounds up to 2.
    // Negative multipliers pass through, 1e30 saturates, and NaN becomes 0.
    const struct { float mult; int32_t want; } cases[] = {
        {1.0f, 3}, {1.1f, 4}, {0.5f, 2}, {0.0f, 0}, {2.0f, 6}, {-1.0f, -3},
        {1e30f, INT32_MAX}, {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mult);
        EXPECT_EQ(production_step_price(c.mult), c.want);
    }
}

TEST(SpawnThreshold, LevelsAndItems) {
    // Level 1 gives 40 and level 5 reaches the floor of 30. 48 / 1.5 = 32, and 48 / 2 = 24 is
    // lifted to 30. A Catapult type uses the 288 base, which becomes 201 at level 2. Rate 0.5
    // doubles the time to 96, and rate 0 saturates to UINT32_MAX.
    const struct { BuildingKind kind; std::optional<UnitType> type; uint32_t level; float mult; uint32_t want; } cases[] = {
        {BuildingKind::Squarracks, std::nullopt, 0, 1.0f, 48},
        {BuildingKind::Squarracks, std::nullopt, 1, 1.0f, 40},
        {BuildingKind::Squarracks, std::nullopt, 5, 1.0f, 30},
        {BuildingKind::Squarracks, std::nullopt, 0, 2.0f, 30},
        {BuildingKind::Squarracks, std::nullopt, 0, 1.5f, 32},
        {BuildingKind::Squarracks, UnitType::Catapult, 0, 1.0f, 288},
        {BuildingKind::Squarracks, UnitType::Catapult, 2, 1.0f, 201},
        {BuildingKind::Circhery, std::nullopt, 0, 0.5f, 96},
        {BuildingKind::Triables, std::nullopt, 0, 0.0f, UINT32_MAX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << static_cast<int>(c.kind) << " level " << c.level << " x" << c.mult);
        Building b = building(0, c.kind, 0, {});
        b.spawn_type = c.type;
        b.levels[static_cast<size_t>(UpgradeType::SpawnRate)] = c.level;
        PlayerBuffs buffs;
        buffs.spawn_rate_mult.fill(c.mult);
        EXPECT_EQ(spawn_threshold(b, buffs), c.want);
    }
}

// ticks is the expected threshold and paid is the total spent over one full cycle.
struct CycleCase {
    const char* name;
    BuildingKind kind;
    std::optional<UnitType> spawn_type;
    float cost_mult;
    uint32_t ticks;
    int32_t paid;
    UnitType made;
};

TEST(RunSpawning, OneFullCycleCostsHalfTheThresholdInPayments) {
    // paid is half of ticks times the step price: 24 × 3 = 72, 144 × 3 = 432, and at ×1.1 the
    // price is 4, so 24 × 4 = 96.
    const CycleCase cases[] = {
        {"Square", BuildingKind::Squarracks, std::nullopt, 1.0f, 48, 72, UnitType::Square},
        {"Circle", BuildingKind::Circhery, std::nullopt, 1.0f, 48, 72, UnitType::Circle},
        {"Triangle", BuildingKind::Triables, std::nullopt, 1.0f, 48, 72, UnitType::Triangle},
        {"Catapult", BuildingKind::Squarracks, UnitType::Catapult, 1.0f, 288, 432, UnitType::Catapult},
        {"Square at 1.1", BuildingKind::Squarracks, std::nullopt, 1.1f, 48, 96, UnitType::Square},
    };
    for (const CycleCase& c : cases) {
        SCOPED_TRACE(c.name);
        GameState s = economy_state(c.kind, 1.0f);
        s.resources[0] = 1000;
        s.cost_mult[0] = c.cost_mult;
        s.buildings[0].spawn_active = true;
        s.buildings[0].spawn_type = c.spawn_type;
        s.next_entity_id = 50;
        // ticks − 1 calls bring progress just below the threshold without making a unit; the next
        // call reaches it, spawns and resets.
        for (uint32_t t = 1; t < c.ticks; ++t) run_spawning(s);
        EXPECT_TRUE(s.units.empty());
        EXPECT_EQ(s.buildings[0].spawn_progress, c.ticks - 1);
        run_spawning(s);
        ASSERT_EQ(s.units.size(), 1u);
        EXPECT_EQ(s.buildings[0].spawn_progress, 0u);
        EXPECT_EQ(s.resources[0], 1000 - c.paid);
        const Unit& u = s.units[0];
        EXPECT_EQ(u.unit_type, c.made);
        EXPECT_EQ(u.id, 50u);
        EXPECT_EQ(s.next_entity_id, 51u);
        EXPECT_EQ(u.owner, 0);
        EXPECT_EQ(u.hp, unit_stats(c.made).max_hp);
        // On an empty map the first diagonal, (+32, +32) from (1000, 1000), is open.
        EXPECT_EQ(u.pos, (Position{1032.0f, 1032.0f}));
        EXPECT_EQ(u.prev_pos, u.pos);
        // Comparing bit patterns demands the exact f32 result, not a value that is merely close.
        EXPECT_EQ(bits(u.facing), bits(-0.7853982f));
        EXPECT_FALSE(u.move_target.has_value());
        EXPECT_EQ(u.stance, UnitStance::Attack);
    }
}

TEST(RunSpawning, StallsWithoutTheStepPrice) {
    GameState s = economy_state(BuildingKind::Squarracks, 1.0f);
    s.buildings[0].spawn_active = true;
    s.resources[0] = 2;
    // With 2 in stock and a price of 3, even a free step stalls.
    s.buildings[0].spawn_progress = 4;  // even: this step would cost nothing, yet it stalls
    run_spawning(s);
    EXPECT_EQ(s.buildings[0].spawn_progress, 4u);
    EXPECT_EQ(s.resources[0], 2);
    s.resources[0] = 3;
    run_spawning(s);  // 4 -> 5, free
    EXPECT_EQ(s.resources[0], 3);
    run_spawning(s);  // 5 -> 6, paid
    EXPECT_EQ(s.resources[0], 0);
    EXPECT_EQ(s.buildings[0].spawn_progress, 6u);
}

// The Squarracks is switched off, while the Hematite and ArrowTower are on but are not production
// buildings, so none of the three advances or pays.
TEST(RunSpawning, OnlyActiveProductionBuildingsWork) {
    GameState s = test::empty_state();
    s.resources[0] = 100;
    s.buildings = {building(0, BuildingKind::Squarracks, 0, {500.0f, 500.0f}),
                   building(1, BuildingKind::Hematite, 0, {600.0f, 500.0f}),
                   building(2, BuildingKind::ArrowTower, 0, {700.0f, 500.0f})};
    for (Building& b : s.buildings) b.spawn_active = true;
    s.buildings[0].spawn_active = false;
    run_spawning(s);
    for (const Building& b : s.buildings) EXPECT_EQ(b.spawn_progress, 0u) << b.id;
    EXPECT_EQ(s.resources[0], 100);
}

TEST(RunSpawning, PlacesUnitsAtTheFirstOpenOffset) {
    // Each blocked pair is the cell of one spawn offset, in SPAWN_OFFSETS order, with (50, 50)
    // last as the building's own cell. Blocking the first diagonal gives the second; blocking all
    // four diagonals gives (+32, 0), which faces straight down the quarter turn.
    const struct { std::vector<std::pair<int, int>> blocked; Position want; float facing; } cases[] = {
        {{}, {1032.0f, 1032.0f}, -0.7853982f},
        {{{51, 51}}, {1032.0f, 968.0f}, std::atan2(-32.0f, 32.0f) - 1.5707964f},
        {{{51, 51}, {51, 48}, {48, 51}, {48, 48}}, {1032.0f, 1000.0f}, -1.5707964f},
        // Every offset blocked: the nearest open cell of the building's own cell (50, 50).
        {{{51, 51}, {51, 48}, {48, 51}, {48, 48}, {51, 50}, {48, 50}, {50, 51}, {50, 48}, {50, 50}},
         {1010.0f, 990.0f}, std::atan2(-10.0f, 10.0f) - 1.5707964f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.blocked.size());
        GameState s = economy_state(BuildingKind::Squarracks, 1.0f);
        // Obstacles are stored row-major, 125 cells to a row.
        for (const auto& [cx, cy] : c.blocked) s.map.building_obstacles[cy * 125 + cx] = true;
        s.resources[0] = 1000;
        s.buildings[0].spawn_active = true;
        // Progress 47 is odd, so this call pays and reaches 48, the threshold, in one step.
        s.buildings[0].spawn_progress = 47;
        run_spawning(s);
        ASSERT_EQ(s.units.size(), 1u);
        EXPECT_EQ(s.units[0].pos, c.want);
        EXPECT_EQ(bits(s.units[0].facing), bits(c.facing));
    }
}

TEST(RunSpawning, UnitsOfOneTickTakeIdsInBuildingOrder) {
    GameState s = test::empty_state();
    // Both seats need stock, because the first building belongs to seat 1 and the second to seat
    // 0.
    s.resources = {1000, 1000};
    s.buildings = {building(0, BuildingKind::Triables, 1, {500.0f, 500.0f}),
                   building(1, BuildingKind::Circhery, 0, {900.0f, 500.0f})};
    // Slot 1 of seat 0's hp multiplier applies to the Circle, which is expected to start with 90
    // hp.
    s.player_buffs[0].hp_mult[1] = 1.5f;
    for (Building& b : s.buildings) {
        b.spawn_active = true;
        b.spawn_progress = 47;
    }
    s.next_entity_id = 10;
    run_spawning(s);
    ASSERT_EQ(s.units.size(), 2u);
    // Seat 1's Triables comes first in the list and so takes id 10, which shows that ids follow
    // building order rather than seat number.
    EXPECT_EQ(s.units[0].id, 10u);
    EXPECT_EQ(s.units[0].unit_type, UnitType::Triangle);
    EXPECT_EQ(s.units[1].id, 11u);
    EXPECT_EQ(s.units[1].unit_type, UnitType::Circle);
    EXPECT_EQ(s.units[1].hp, 90);
}

TEST(UpgradeBasePrice, LevelsAndPermissions) {
    // Level 0 costs one step (150). MoveSpeed at level 3 costs 4 × 250, and MiningRate at level 4
    // costs 5 × 100. The aura has a flat 500 only at level 0. Circhery lacks MoveSpeed, ArrowTower
    // has nothing, and a huge level clamps.
    EXPECT_EQ(upgrade_base_price(BuildingKind::Squarracks, UpgradeType::SpawnRate, 0), 150);
    EXPECT_EQ(upgrade_base_price(BuildingKind::Triables, UpgradeType::MoveSpeed, 3), 1000);
    EXPECT_EQ(upgrade_base_price(BuildingKind::Hematite, UpgradeType::MiningRate, 4), 500);
    EXPECT_EQ(upgrade_base_price(BuildingKind::Hematite, UpgradeType::HealingAura, 0), 500);
    EXPECT_EQ(upgrade_base_price(BuildingKind::Hematite, UpgradeType::HealingAura, 1), std::nullopt);
    EXPECT_EQ(upgrade_base_price(BuildingKind::Circhery, UpgradeType::MoveSpeed, 0), std::nullopt);
    EXPECT_EQ(upgrade_base_price(BuildingKind::ArrowTower, UpgradeType::SpawnRate, 0), std::nullopt);
    EXPECT_EQ(upgrade_base_price(BuildingKind::Squarracks, UpgradeType::MoveSpeed, UINT32_MAX), INT32_MAX);
}

TEST(AddResources, ClampsToI32) {
    EXPECT_EQ(add_resources(5, -7), -2);
    EXPECT_EQ(add_resources(INT32_MAX, 1), INT32_MAX);
    EXPECT_EQ(add_resources(INT32_MIN, -1), INT32_MIN);
    // 2^40 is far past i32, so the result saturates at INT32_MAX.
    EXPECT_EQ(add_resources(0, int64_t{1} << 40), INT32_MAX);
}

}  // namespace
}  // namespace quill
