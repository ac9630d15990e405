// Melee combat and the damage rules that every attack shares: strike damage, height, counters.
#include "sim/combat.h"

#include <gtest/gtest.h>

#include <limits>

#include "sim/arena_test_fixture.h"

namespace quill {
namespace {

using arena::Arena;

// Nonzero so that a last_damage_tick equal to it is known to come from this call and not from the
// default 0 that an untouched unit keeps.
constexpr uint32_t COMBAT_TICK = 77;

// The grids are refilled before each resolve so that the unit grid holds the units the test has
// just placed or moved.
void run_combat(Arena& a, uint32_t tick = COMBAT_TICK) {
    a.refill_grids();
    resolve_combat(a.units, a.buildings, a.stars, a.buffs, a.bonuses, tick, a.unit_grid, a.scratch,
                   a.map);
}

// Damage is base times the item multiplier times (1 + 0.1 per weapon level), truncated toward
// zero. A result beyond int32 saturates to its limit, and NaN gives 0.
TEST(StrikeDamage, BaseTimesItemsTimesUpgrades) {
    const struct { uint32_t base; float mult; uint32_t level; int32_t want; } cases[] = {
        {15, 1.0f, 0, 15},
        {12, 1.0f, 0, 12},
        {60, 1.0f, 0, 60},
        {15, 1.0f, 2, 18},        // 15 x 1.2
        {15, 1.25f, 0, 18},       // 18.75 truncated
        {15, 1.1f, 1, 18},        // 16.5 x 1.1 = 18.15
        {12, 1.2f, 3, 18},        // 14.4 x 1.3 = 18.72
        {15, 0.0f, 5, 0},
        {15, 1e30f, 0, std::numeric_limits<int32_t>::max()},
        {15, -1e30f, 0, std::numeric_limits<int32_t>::min()},
        {15, std::numeric_limits<float>::quiet_NaN(), 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.base << " x " << c.mult << " level " << c.level);
        PlayerBuffs buffs;
        // The same slot index, 2, is set in both tables, so the lookup for slot 2 reads both of
        // them.
        buffs.damage_mult[2] = c.mult;
        UpgradeBonuses bonuses;
        bonuses.weapon_damage[2] = c.level;
        EXPECT_EQ(strike_damage(c.base, 2, buffs, bonuses), c.want);
    }
}

// Square beats Triangle, Triangle beats Circle and Circle beats Square at 1.5, with the reverse
// pairs at 0.5. A Catapult target takes 1.0 from a Square and 1.5 from a Triangle.
TEST(CounterMultiplier, MeleeTable) {
    using U = UnitType;
    const struct { U attacker; U target; float want; } cases[] = {
        {U::Square, U::Square, 1.0f},     {U::Square, U::Circle, 0.5f},
        {U::Square, U::Triangle, 1.5f},   {U::Square, U::Catapult, 1.0f},
        {U::Triangle, U::Square, 0.5f},   {U::Triangle, U::Circle, 1.5f},
        {U::Triangle, U::Triangle, 1.0f}, {U::Triangle, U::Catapult, 1.5f},
        {U::Circle, U::Square, 1.5f},     {U::Circle, U::Triangle, 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.attacker) << " vs " << int(c.target));
        EXPECT_EQ(counter_multiplier(c.attacker, c.target), c.want);
    }
}

// Cells are 20 wide in these cases, so 105 falls in cell 5, 125 in cell 6 and 145 in cell 7. The
// result is 1.25 when only the attacker's cell is HighGround, 0.75 when only the target's is, and
// 1.0 otherwise.
TEST(HighGroundMultiplier, ByCellsUnderBothPositions) {
    Arena a;
    // Marks cell (5, 5) as hill, (6, 5) as ramp and (0, 0) as hill.
    a.set_terrain({105.0f, 105.0f}, Terrain::HighGround);
    a.set_terrain({125.0f, 105.0f}, Terrain::Ramp);
    a.set_terrain({5.0f, 5.0f}, Terrain::HighGround);
    const struct { Position attacker; Position target; float want; } cases[] = {
        {{105.0f, 105.0f}, {145.0f, 105.0f}, 1.25f},   // high onto flat
        {{145.0f, 105.0f}, {105.0f, 105.0f}, 0.75f},   // flat onto high
        {{105.0f, 105.0f}, {110.0f, 110.0f}, 1.0f},    // same hill cell
        {{125.0f, 105.0f}, {145.0f, 105.0f}, 1.0f},    // a ramp is not high ground
        {{105.0f, 105.0f}, {125.0f, 105.0f}, 1.25f},   // onto a ramp from the hill
        {{105.0f, 105.0f}, {-25.0f, 105.0f}, 1.25f},   // outside the map is not high ground
        {{-5.0f, 5.0f}, {145.0f, 105.0f}, 1.25f},      // -5 truncates into column 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.attacker.x << "," << c.attacker.y << " -> "
                                          << c.target.x << "," << c.target.y);
        EXPECT_EQ(high_ground_multiplier(a.map, c.attacker, c.target), c.want);
    }
}

// Square base 15. A counter gives 22 (22.5 truncated) and being countered gives 7 (7.5). High onto
// a Circle gives 15 x 0.5 x 1.25 = 9.375, so 9; low gives 5.625, so 5. Each armour upgrade level
// counts 2 (level 3 is 6, so 15 - 6 = 9). Item and upgrade armour add together (5 + 2 = 7, so 8).
// Armour never brings a hit below 1.
TEST(ResolveCombat, MeleeDamageOnUnits) {
    using U = UnitType;
    const struct {
        const char* name;
        U attacker;
        U target;
        bool attacker_high;
        bool target_high;
        uint32_t weapon_level;
        int32_t target_armor_item;
        uint32_t target_armor_level;
        int32_t want_loss;
    } cases[] = {
        {"square on square", U::Square, U::Square, false, false, 0, 0, 0, 15},
        {"square counters triangle", U::Square, U::Triangle, false, false, 0, 0, 0, 22},
        {"square countered by circle", U::Square, U::Circle, false, false, 0, 0, 0, 7},
        {"triangle counters circle", U::Triangle, U::Circle, false, false, 0, 0, 0, 22},
        {"triangle countered by square", U::Triangle, U::Square, false, false, 0, 0, 0, 7},
        {"triangle on catapult", U::Triangle, U::Catapult, false, false, 0, 0, 0, 22},
        {"square on catapult", U::Square, U::Catapult, false, false, 0, 0, 0, 15},
        {"square high onto circle", U::Square, U::Circle, true, false, 0, 0, 0, 9},
        {"square low onto circle", U::Square, U::Circle, false, true, 0, 0, 0, 5},
        {"weapon level 2", U::Square, U::Square, false, false, 2, 0, 0, 18},
        {"armour 10 takes 10", U::Square, U::Square, false, false, 0, 10, 0, 5},
        {"armour above the hit leaves 1", U::Square, U::Square, false, false, 0, 20, 0, 1},
        {"armour upgrade 3 is 6", U::Square, U::Square, false, false, 0, 0, 3, 9},
        {"item and upgrade armour add", U::Square, U::Square, false, false, 0, 5, 1, 8},
        {"catapult armour is the square slot", U::Square, U::Catapult, false, false, 0, 5, 0, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Arena a;
        const Position from{495.0f, 505.0f};  // cell (24, 25)
        const Position to{505.0f, 505.0f};    // cell (25, 25), 10 away
        if (c.attacker_high) a.set_terrain(from, Terrain::HighGround);
        if (c.target_high) a.set_terrain(to, Terrain::HighGround);
        a.add_unit(c.attacker, 0, from);
        const std::size_t t = a.add_unit(c.target, 1, to);
        a.units[t].cooldown = 5;  // keep the target from striking back
        a.bonuses[0].weapon_damage[buff_slot(c.attacker)] = c.weapon_level;
        a.buffs[1].armor[buff_slot(c.target)] = c.target_armor_item;
        a.bonuses[1].armor[buff_slot(c.target)] = c.target_armor_level;
        run_combat(a);
        // Both units must survive the tick, so the indices still name the same attacker and target
        // below.
        ASSERT_EQ(a.units.size(), 2u);
        EXPECT_EQ(1000 - a.units[1].hp, c.want_loss);
        EXPECT_EQ(a.units[1].last_damage_tick, COMBAT_TICK);
        // The target is held by its cooldown, so the attacker takes no damage and keeps the
        // default damage tick.
        EXPECT_EQ(a.units[0].hp, 1000);
        EXPECT_EQ(a.units[0].last_damage_tick, 0u);
    }
}

// A Square deals 30 to this building and a Triangle deals 3; the high-ground case gives 37.5,
// truncated to 37. Stars take 15 from either type (18.75 truncated to 18 from the hill). Reach
// ends at exactly 33 for the building and at 44 for the star.
TEST(ResolveCombat, MeleeDamageOnBuildingsAndStars) {
    using U = UnitType;
    const struct {
        const char* name;
        U attacker;
        bool star;
        float distance;
        bool attacker_high;
        int32_t want_loss;
    } cases[] = {
        {"square on building", U::Square, false, 30.0f, false, 30},
        {"triangle on building", U::Triangle, false, 30.0f, false, 3},
        {"square high onto building", U::Square, false, 30.0f, true, 37},
        {"building at 33 is in reach", U::Square, false, 33.0f, false, 30},
        {"building at 33.01 is not", U::Square, false, 33.01f, false, 0},
        {"square on star", U::Square, true, 40.0f, false, 15},
        {"triangle on star", U::Triangle, true, 40.0f, false, 15},
        {"square high onto star", U::Square, true, 40.0f, true, 18},
        {"star at 44 is in reach", U::Square, true, 44.0f, false, 15},
        {"star at 44.01 is not", U::Square, true, 44.01f, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Arena a;
        const Position from{505.0f, 505.0f};
        const Position to{505.0f + c.distance, 505.0f};
        if (c.attacker_high) a.set_terrain(from, Terrain::HighGround);
        a.add_unit(c.attacker, 0, from);
        if (c.star) {
            a.add_star(StarTier::Weak, to, 300);
        } else {
            a.add_building(BuildingKind::Squarracks, 1, to);
        }
        run_combat(a);
        if (c.star) {
            EXPECT_EQ(300 - a.stars[0].hp, c.want_loss);
            // A star hit in melee takes the striker's seat, 0, as its aggro; a star out of reach
            // keeps no aggro.
            EXPECT_EQ(a.stars[0].aggro, c.want_loss > 0 ? std::optional<PlayerId>(0) : std::nullopt);
        } else {
            EXPECT_EQ(1500 - a.buildings[0].hp, c.want_loss);
        }
        // A strike sets the cooldown to 18; a unit that struck nothing keeps 0.
        EXPECT_EQ(a.units[0].cooldown, c.want_loss > 0 ? 18u : 0u);
    }
}

// Each Square hits the Triangle for 22. The two hits are summed to 44 before the 5 armour is
// subtracted once, giving 39, not 2 x 17 = 34.
TEST(ResolveCombat, ArmourIsSubtractedOnceFromTheSummedDamage) {
    Arena a;
    a.add_unit(UnitType::Square, 0, {500.0f, 500.0f});
    a.add_unit(UnitType::Square, 0, {520.0f, 500.0f});
    const std::size_t t = a.add_unit(UnitType::Triangle, 1, {510.0f, 500.0f});
    a.units[t].cooldown = 3;
    a.buffs[1].armor[2] = 5;
    run_combat(a);
    EXPECT_EQ(a.units[t].hp, 1000 - ((22 + 22) - 5));
}

// The ordered target stands 14 away, out of reach. The striker does not fall back to the enemy 5
// away: nothing is hit, and the cooldown and attack flash stay 0.
TEST(ResolveCombat, OrderedTargetOutOfReachMeansNoStrikeAtAll) {
    Arena a;
    const std::size_t s = a.add_unit(UnitType::Square, 0, {500.0f, 500.0f});
    const std::size_t near = a.add_unit(UnitType::Square, 1, {505.0f, 500.0f});
    const std::size_t far = a.add_unit(UnitType::Square, 1, {514.0f, 500.0f});
    a.units[near].cooldown = 9;
    a.units[far].cooldown = 9;
    a.units[s].attack_target = a.units[far].id;
    a.units[s].attack_moving = true;
    a.units[s].move_target = a.units[far].pos;
    run_combat(a);
    EXPECT_EQ(a.units[near].hp, 1000);
    EXPECT_EQ(a.units[far].hp, 1000);
    EXPECT_EQ(a.units[s].cooldown, 0u);
    EXPECT_EQ(a.units[s].attack_flash, 0u);
}

// An order naming an own-seat unit or an id that matches no unit, here 99999, stops all striking.
// Even the enemy Circle 5 away is left untouched.
TEST(ResolveCombat, OrderedTargetsOfOwnSeatOrUnknownIdAreNotStruck) {
    const struct { const char* name; bool own_unit; bool unknown; } cases[] = {
        {"own unit", true, false},
        {"unknown id", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Arena a;
        const std::size_t s = a.add_unit(UnitType::Square, 0, {500.0f, 500.0f});
        const std::size_t friend_unit = a.add_unit(UnitType::Square, 0, {505.0f, 500.0f});
        const std::size_t enemy = a.add_unit(UnitType::Circle, 1, {495.0f, 500.0f});
        a.units[friend_unit].cooldown = 9;
        a.units[s].attack_target = c.unknown ? 99999u : a.units[friend_unit].id;
        run_combat(a);
        EXPECT_EQ(a.units[friend_unit].hp, 1000);
        EXPECT_EQ(a.units[enemy].hp, 1000);
    }
}

TEST(ResolveCombat, EqualDistancesGoToTheGridsFirstCandidate) {
    // Both enemies stand 10 away. The later one in the list lies in the lower grid row,
    // which the grid yields first.
    Arena a;
    a.add_unit(UnitType::Square, 0, {100.0f, 100.0f});
    a.add_unit(UnitType::Square, 1, {90.0f, 100.0f});  // cell (4, 5)
    a.add_unit(UnitType::Square, 1, {100.0f, 90.0f});  // cell (5, 4)
    // Cooldowns keep both targets from striking back, so only the first unit's choice shows in the
    // hit points.
    a.units[1].cooldown = 9;
    a.units[2].cooldown = 9;
    run_combat(a);
    EXPECT_EQ(a.units[1].hp, 1000);
    // 1000 - 15: the unit in the lower grid row took the one strike.
    EXPECT_EQ(a.units[2].hp, 985);
}

TEST(ResolveCombat, OrdersDecideWhetherAUnitStrikes) {
    const struct {
        const char* name;
        bool move_target;
        bool attack_moving;
        bool attack_target;
        bool strikes;
    } cases[] = {
        {"idle", false, false, false, true},
        {"plain move walks past", true, false, false, false},
        {"attack-move", true, true, false, true},
        {"attack order", true, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Arena a;
        const std::size_t s = a.add_unit(UnitType::Square, 0, {500.0f, 500.0f});
        const std::size_t e = a.add_unit(UnitType::Circle, 1, {510.0f, 500.0f});
        if (c.move_target) a.units[s].move_target = Position{900.0f, 500.0f};
        a.units[s].attack_moving = c.attack_moving;
        if (c.attack_target) a.units[s].attack_target = a.units[e].id;
        run_combat(a);
        EXPECT_EQ(a.units[e].hp, c.strikes ? 993 : 1000);
        EXPECT_EQ(a.units[s].cooldown, c.strikes ? 18u : 0u);
        EXPECT_EQ(a.units[s].attack_flash, c.strikes ? 6u : 0u);
    }
}

// The cleave cone's cosine limit lies between 0.698, which misses, and 0.8, which is hit. The
// cleave deals 7 and also lands on the primary target, which takes 15 + 7. Units beyond reach at
// 13.1, units at 90 degrees and the striker's own seat are skipped.
TEST(ResolveCombat, CleaveHitsTheConeOnly) {
    Arena a;
    a.buffs[0].cleave[0] = true;
    const std::size_t s = a.add_unit(UnitType::Square, 0, {500.0f, 500.0f});
    const std::size_t target = a.add_unit(UnitType::Square, 1, {510.0f, 500.0f});
    const std::size_t beside = a.add_unit(UnitType::Square, 1, {500.0f, 511.0f});   // 90 degrees
    const std::size_t in_cone = a.add_unit(UnitType::Square, 1, {508.0f, 506.0f});  // cos 0.8
    const std::size_t edge_out = a.add_unit(UnitType::Square, 1, {507.0f, 507.2f}); // cos 0.698
    const std::size_t too_far = a.add_unit(UnitType::Square, 1, {513.1f, 500.0f});
    const std::size_t own = a.add_unit(UnitType::Square, 0, {511.0f, 501.0f});
    // Every unit is held by its cooldown, then only the striker is freed, so each hp change comes
    // from its single swing.
    for (Unit& u : a.units) u.cooldown = 9;
    a.units[s].cooldown = 0;
    a.units[s].attack_target = a.units[target].id;
    run_combat(a);
    EXPECT_EQ(a.units[target].hp, 1000 - (15 + 7));
    EXPECT_EQ(a.units[beside].hp, 1000);
    EXPECT_EQ(a.units[in_cone].hp, 1000 - 7);
    EXPECT_EQ(a.units[edge_out].hp, 1000);
    EXPECT_EQ(a.units[too_far].hp, 1000);
    EXPECT_EQ(a.units[own].hp, 1000);
}

// Each Square deals 15, so the star drops from 20 to -10, yet it stays in the list. Aggro goes to
// seat 5, the later unit in the list, whose hit was recorded last.
TEST(ResolveCombat, StarAggroGoesToTheLaterStrikerAndDeadStarsStay) {
    Arena a;
    a.add_star(StarTier::Weak, {500.0f, 500.0f}, 20);
    a.add_unit(UnitType::Square, 3, {470.0f, 500.0f});
    a.add_unit(UnitType::Square, 5, {530.0f, 500.0f});
    run_combat(a);
    ASSERT_EQ(a.stars.size(), 1u);
    EXPECT_EQ(a.stars[0].hp, 20 - 30);
    EXPECT_EQ(a.stars[0].aggro, std::optional<PlayerId>(5));
    EXPECT_EQ(a.stars[0].last_damage_tick, COMBAT_TICK);
}

// The Square at hp 0 still strikes the hp 10 Square (leaving -5) before removal, so both die in
// the same tick. The hp 0 building goes with them; the distant unit and building stay.
TEST(ResolveCombat, DyingUnitsStillStrikeAndAreRemovedTogether) {
    Arena a;
    a.add_unit(UnitType::Square, 0, {500.0f, 500.0f}, 10);
    a.add_unit(UnitType::Square, 1, {510.0f, 500.0f}, 0);  // already at 0 from a projectile
    a.add_unit(UnitType::Square, 1, {900.0f, 900.0f}, 50);
    a.add_building(BuildingKind::Circhery, 1, {525.0f, 525.0f}, 0);
    a.add_building(BuildingKind::Triables, 1, {1525.0f, 525.0f}, 10);
    run_combat(a);
    ASSERT_EQ(a.units.size(), 1u);
    EXPECT_EQ(a.units[0].hp, 50);
    ASSERT_EQ(a.buildings.size(), 1u);
    EXPECT_EQ(a.buildings[0].kind, BuildingKind::Triables);
}

// The target's 100000 hp keeps it alive across 60 ticks. Strikes land at 0, 19, 38 and 57: a
// cooldown of 18 gives a 19-tick period.
TEST(ResolveCombat, StrikesEveryNineteenTicksInContact) {
    Arena a;
    a.add_unit(UnitType::Square, 0, {500.0f, 500.0f});
    a.add_unit(UnitType::Circle, 1, {510.0f, 500.0f}, 100000);
    std::vector<uint32_t> strikes;
    for (uint32_t tick = 0; tick < 60; ++tick) {
        const int32_t before = a.units[1].hp;
        run_combat(a, tick);
        if (a.units[1].hp != before) strikes.push_back(tick);
    }
    EXPECT_EQ(strikes, (std::vector<uint32_t>{0, 19, 38, 57}));
}

// apply_combat_damage works only from the scratch arrays. A unit with zero accumulated damage
// keeps its hp and damage tick. Buildings take the raw sum (2, so 1498). A star takes its recorded
// attacker as aggro only when one was recorded.
TEST(ApplyCombatDamage, UnitsBuildingsAndStars) {
    Arena a;
    a.add_unit(UnitType::Square, 0, {100.0f, 100.0f}, 100);
    a.add_unit(UnitType::Square, 0, {200.0f, 100.0f}, 100);
    a.units[1].last_damage_tick = 5;
    a.add_building(BuildingKind::Hematite, 1, {300.0f, 300.0f}, 1500);
    a.add_star(StarTier::Weak, {600.0f, 600.0f}, 300);
    a.add_star(StarTier::Weak, {900.0f, 600.0f}, 300);
    a.stars[1].aggro = 2;
    a.buffs[0].armor[0] = 4;
    a.scratch.prepare(2, 1, 2);
    a.scratch.unit_damage[0] = 3;  // below the armour: still loses 1
    a.scratch.building_damage[0] = 2;
    a.scratch.star_damage[0] = 12;
    a.scratch.star_last_attacker[0] = 6;
    a.scratch.star_damage[1] = 5;  // no attacker recorded: the aggro stays
    apply_combat_damage(a.units, a.buildings, a.stars, a.buffs, a.bonuses, COMBAT_TICK, a.scratch);
    EXPECT_EQ(a.units[0].hp, 99);
    EXPECT_EQ(a.units[0].last_damage_tick, COMBAT_TICK);
    EXPECT_EQ(a.units[1].hp, 100);
    EXPECT_EQ(a.units[1].last_damage_tick, 5u);
    EXPECT_EQ(a.buildings[0].hp, 1498);
    EXPECT_EQ(a.stars[0].hp, 288);
    EXPECT_EQ(a.stars[0].aggro, std::optional<PlayerId>(6));
    EXPECT_EQ(a.stars[0].last_damage_tick, COMBAT_TICK);
    EXPECT_EQ(a.stars[1].hp, 295);
    EXPECT_EQ(a.stars[1].aggro, std::optional<PlayerId>(2));
}

// Seat 0's armour is int32 max plus uint32 max upgrade levels, yet the hit still costs exactly 1.
// Seat 1's armour is int32 min, so its negative value adds to the hit instead.
TEST(ApplyCombatDamage, HugeArmourFromReplayFilesDoesNotOverflow) {
    Arena a;
    a.add_unit(UnitType::Square, 0, {100.0f, 100.0f}, 100);
    a.add_unit(UnitType::Square, 1, {200.0f, 100.0f}, 100);
    a.buffs[0].armor[0] = std::numeric_limits<int32_t>::max();
    a.bonuses[0].armor[0] = std::numeric_limits<uint32_t>::max();
    a.buffs[1].armor[0] = std::numeric_limits<int32_t>::min();
    a.scratch.prepare(2, 0, 0);
    a.scratch.unit_damage[0] = 50;
    a.scratch.unit_damage[1] = 50;
    apply_combat_damage(a.units, a.buildings, a.stars, a.buffs, a.bonuses, COMBAT_TICK, a.scratch);
    EXPECT_EQ(a.units[0].hp, 99);
    EXPECT_EQ(a.units[1].hp, 100 - (50 + 2147483648LL));  // armour -2^31 adds to the hit
}

}  // namespace
}  // namespace quill
