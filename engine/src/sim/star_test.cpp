// Neutral stars: leash and aggro, chasing and walking home, melee, volleys and the charged blast.
#include "sim/star.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "sim/arena_test_fixture.h"

namespace quill {
namespace {

using arena::Arena;

// Every test star is added with this home; the leash, the walk home and the melee splash are all
// measured against it, so the cases give positions as offsets from (1000, 1000).
constexpr Position HOME{1000.0f, 1000.0f};

// The leash edge is inclusive: a unit exactly 200 from home keeps the aggro, and one 200.01 away
// drops it. Only units of the aggro seat count. The last case shows the distance is taken from the
// home, not from the star, because a unit 40 from the star is still dropped.
TEST(UpdateStarAggro, OnlyUnitsOfTheSeatNearTheHomeKeepIt) {
    const struct {
        const char* name;
        Position star;
        PlayerId unit_seat;
        Position unit;
        bool keeps;
    } cases[] = {
        {"unit 200 from home", HOME, 2, {1200.0f, 1000.0f}, true},
        {"unit 200.01 from home", HOME, 2, {1000.0f, 1200.01f}, false},
        {"only another seat near", HOME, 3, {1010.0f, 1000.0f}, false},
        {"near the star but 210 from home", {1170.0f, 1000.0f}, 2, {1210.0f, 1000.0f}, false},
    };
    // Each case builds a fresh Arena, so no aggro, cooldown or unit carries over from one case to
    // the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Arena a;
        const std::size_t s = a.add_star(StarTier::Medium, HOME);
        a.stars[s].pos = c.star;
        a.stars[s].aggro = 2;
        a.add_unit(UnitType::Square, c.unit_seat, c.unit);
        // The star functions search the unit grid instead of the unit list, so the grid must be
        // filled after the last add_unit and before the call.
        a.refill_grids();
        update_star_aggro(a.stars, a.units, a.unit_grid);
        EXPECT_EQ(a.stars[s].aggro.has_value(), c.keeps);
    }
}

// Melee reach is 51. A unit at 52 draws a 1-unit step and the star turns to face it: a +x step
// gives atan2(1, -0) = pi/2, and a -y step gives atan2(0, 1) = 0. A unit at exactly 51 leaves the
// star in place. Walking home moves the star but leaves its facing alone. A star within 2 of home
// stays put; here the offset (1.5, 1) is about 1.80 from home.
TEST(MoveStars, ChasesInsideTheLeashAndStopsAtMeleeReach) {
    const struct {
        const char* name;
        bool aggro;
        Position star;
        PlayerId unit_seat;
        Position unit;
        Position want;
        float want_facing;
    } cases[] = {
        {"unit at 52 is approached", true, HOME, 0, {1052.0f, 1000.0f}, {1001.0f, 1000.0f},
         std::numbers::pi_v<float> / 2.0f},
        {"unit at 51 is not", true, HOME, 0, {1000.0f, 949.0f}, HOME, 0.5f},
        {"chase toward negative y faces 0", true, HOME, 0, {1000.0f, 900.0f}, {1000.0f, 999.0f},
         0.0f},
        {"other seats are not chased", true, HOME, 1, {1100.0f, 1000.0f}, HOME, 0.5f},
        {"units beyond the leash are not chased", true, {1150.0f, 1000.0f}, 0, {1210.0f, 1000.0f},
         {1150.0f, 1000.0f}, 0.5f},
        {"idle star walks home", false, {1010.0f, 1000.0f}, 0, {1100.0f, 1000.0f},
         {1009.0f, 1000.0f}, 0.5f},
        {"idle star within 2 of home stays", false, {1001.5f, 1001.0f}, 0, {1100.0f, 1000.0f},
         {1001.5f, 1001.0f}, 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Arena a;
        const std::size_t s = a.add_star(StarTier::Weak, HOME);
        a.stars[s].pos = c.star;
        // 0.5 is a marker value. Every case where the star does not chase expects it unchanged,
        // which shows that only chasing writes the facing.
        a.stars[s].facing = 0.5f;
        if (c.aggro) a.stars[s].aggro = 0;
        a.add_unit(UnitType::Square, c.unit_seat, c.unit);
        a.refill_grids();
        move_stars(a.stars, a.units, a.map, a.unit_grid);
        EXPECT_EQ(a.stars[s].pos, c.want);
        EXPECT_FLOAT_EQ(a.stars[s].facing, c.want_facing);
    }
}

// Oblique steps bit for bit: pos + (d / L) x 1.0, facing atan2(step x, -step y) when chasing.
TEST(MoveStars, ObliqueStepBitForBit) {
    // Both starting points are off-axis, so the step needs a real division by the length instead
    // of a unit axis step.
    const struct { bool aggro; Position star; Position goal; } cases[] = {
        {true, {1003.3f, 997.1f}, {1071.9f, 1049.3f}},   // chases the unit at goal
        {false, {1093.7f, 1041.1f}, HOME},                // walks home
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.aggro ? "chase" : "home");
        Arena a;
        const std::size_t s = a.add_star(StarTier::Weak, HOME);
        a.stars[s].pos = c.star;
        a.stars[s].facing = 0.5f;
        if (c.aggro) {
            a.stars[s].aggro = 0;
            a.add_unit(UnitType::Square, 0, c.goal);
        }
        a.refill_grids();
        move_stars(a.stars, a.units, a.map, a.unit_grid);
        const float dx = c.goal.x - c.star.x;
        const float dy = c.goal.y - c.star.y;
        const float len = std::sqrt(dx * dx + dy * dy);
        // This rebuilds the step with the same float operations in the same order as the code
        // under test, including the divide before the multiply by 1.0. Only then can the bit
        // patterns match.
        const Position want{c.star.x + dx / len * 1.0f, c.star.y + dy / len * 1.0f};
        const float want_facing =
            c.aggro ? std::atan2(want.x - c.star.x, -(want.y - c.star.y)) : 0.5f;
        // The comparison is on exact bit patterns, because EXPECT_FLOAT_EQ would also pass results
        // that differ by a few ulps.
        const auto bits = [](float v) { return std::bit_cast<uint32_t>(v); };
        EXPECT_EQ(bits(a.stars[s].pos.x), bits(want.x)) << std::hexfloat << a.stars[s].pos.x;
        EXPECT_EQ(bits(a.stars[s].pos.y), bits(want.y)) << std::hexfloat << a.stars[s].pos.y;
        EXPECT_EQ(bits(a.stars[s].facing), bits(want_facing));
    }
}

// The chase target is the unit nearest the star, not the one nearest home. The first unit is 100
// from home but about 111.8 from the star (offset -50, 100). The second is 100 from the star and
// 150 from home, and the star steps toward it.
TEST(MoveStars, ChasesTheNearestToTheStarAndStopsAtMountains) {
    Arena a;
    const std::size_t s = a.add_star(StarTier::Weak, HOME);
    a.stars[s].pos = {1050.0f, 1000.0f};
    a.stars[s].aggro = 0;
    a.add_unit(UnitType::Square, 0, {1000.0f, 1100.0f});  // nearer the home, 111.8 from the star
    a.add_unit(UnitType::Square, 0, {1150.0f, 1000.0f});  // 100 from the star
    a.refill_grids();
    move_stars(a.stars, a.units, a.map, a.unit_grid);
    EXPECT_EQ(a.stars[s].pos, (Position{1051.0f, 1000.0f}));

    a.set_terrain({1061.0f, 1000.0f}, Terrain::Mountain);  // cell (53, 50)
    // The star walks from 1051 to 1059 in eight calls. The next step would land in the mountain
    // cell, so it is refused, and the remaining twelve calls leave the star there. The target
    // stays 91 away, beyond melee reach, the whole time.
    for (int i = 0; i < 20; ++i) move_stars(a.stars, a.units, a.map, a.unit_grid);
    EXPECT_EQ(a.stars[s].pos, (Position{1059.0f, 1000.0f}));  // the step into 1060 is refused
}

// On flat ground the struck unit takes 15, 25 or 40 by tier. Splash is half the strike, rounded
// down: 15 gives 7, 31 gives 15, 18 gives 9. Against Medium's flat 25, striking from high ground
// gives 31 and striking onto high ground gives 18. When both are high, Strong keeps its flat 40.
TEST(StarMeleeCombat, DamageByTierAndHeight) {
    const struct {
        const char* name;
        StarTier tier;
        bool star_high;
        bool target_high;
        int32_t want_target;
        int32_t want_splash;
    } cases[] = {
        {"weak", StarTier::Weak, false, false, 15, 7},
        {"medium", StarTier::Medium, false, false, 25, 12},
        {"strong", StarTier::Strong, false, false, 40, 20},
        {"medium from high ground", StarTier::Medium, true, false, 31, 15},
        {"medium onto high ground", StarTier::Medium, false, true, 18, 9},
        {"both high", StarTier::Strong, true, true, 40, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Arena a;
        const std::size_t s = a.add_star(c.tier, HOME);
        a.stars[s].aggro = 1;
        if (c.star_high) a.set_terrain(HOME, Terrain::HighGround);
        // Distances from the star: target 30 (the nearest, so it is struck), farther 40,
        // other_seat 49 and beyond about 51.01. Splash reaches every seat within 51, but stops
        // short of beyond.
        const std::size_t farther = a.add_unit(UnitType::Square, 1, {1000.0f, 1040.0f});
        const std::size_t target = a.add_unit(UnitType::Square, 1, {1030.0f, 1000.0f});
        if (c.target_high) a.set_terrain(a.units[target].pos, Terrain::HighGround);
        const std::size_t other_seat = a.add_unit(UnitType::Circle, 4, {1000.0f, 951.0f});
        const std::size_t beyond = a.add_unit(UnitType::Square, 1, {1000.0f, 948.99f});
        a.refill_grids();
        // Tick 321 is not special. The test checks that this tick is copied into last_damage_tick
        // on both the struck unit and the splashed ones.
        star_melee_combat(a.stars, a.units, 321, a.map, a.unit_grid);
        EXPECT_EQ(1000 - a.units[target].hp, c.want_target);
        EXPECT_EQ(1000 - a.units[farther].hp, c.want_splash);
        EXPECT_EQ(1000 - a.units[other_seat].hp, c.want_splash);
        EXPECT_EQ(a.units[beyond].hp, 1000);
        EXPECT_EQ(a.units[target].last_damage_tick, 321u);
        EXPECT_EQ(a.units[other_seat].last_damage_tick, 321u);
        EXPECT_EQ(a.units[beyond].last_damage_tick, 0u);
        // The cooldown becomes 18 right after the strike. Together with one decrement per call,
        // that gives the 19-tick spacing checked in the next test.
        EXPECT_EQ(a.stars[s].melee_cooldown, 18u);
    }
}

// A strike starts only from a unit of the aggro seat. A unit of another seat in reach is never
// struck, even though the splash would hit it. Without aggro nothing is struck at all.
TEST(StarMeleeCombat, StrikesEveryNineteenTicksAndOnlyWithAggro) {
    const struct { const char* name; bool aggro; PlayerId unit_seat; std::vector<uint32_t> want; } cases[] = {
        {"in contact", true, 2, {0, 19, 38}},
        {"no aggro", false, 2, {}},
        {"only other seats in reach", true, 5, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Arena a;
        const std::size_t s = a.add_star(StarTier::Weak, HOME);
        if (c.aggro) a.stars[s].aggro = 2;
        // The 1,000,000 hp keeps the unit alive through all 50 ticks, so every strike shows up as
        // a change in hp.
        a.add_unit(UnitType::Square, c.unit_seat, {1020.0f, 1000.0f}, 1000000);
        a.refill_grids();
        std::vector<uint32_t> strikes;
        for (uint32_t tick = 0; tick < 50; ++tick) {
            const int32_t before = a.units[0].hp;
            star_melee_combat(a.stars, a.units, tick, a.map, a.unit_grid);
            if (a.units[0].hp != before) strikes.push_back(tick);
        }
        EXPECT_EQ(strikes, c.want);
    }
}

// Melee reach is measured from the star, the leash from the home: a unit 210 from the home
// but 40 from the star is struck, not chased, and the aggro goes at the next aggro check.
TEST(StarMeleeCombat, ReachFromTheStarLeashFromTheHome) {
    // The star stands 170 from home and the unit 40 beyond it, so the unit is inside melee reach
    // but outside the 200 leash. The unit takes Weak's 15, the star does not move toward it, and
    // the next aggro check clears the aggro.
    Arena a;
    const std::size_t s = a.add_star(StarTier::Weak, HOME);
    a.stars[s].pos = {1170.0f, 1000.0f};
    a.stars[s].aggro = 2;
    a.add_unit(UnitType::Square, 2, {1210.0f, 1000.0f});
    a.refill_grids();
    star_melee_combat(a.stars, a.units, 9, a.map, a.unit_grid);
    EXPECT_EQ(a.units[0].hp, 1000 - 15);
    move_stars(a.stars, a.units, a.map, a.unit_grid);
    EXPECT_EQ(a.stars[s].pos, (Position{1170.0f, 1000.0f}));
    update_star_aggro(a.stars, a.units, a.unit_grid);
    EXPECT_FALSE(a.stars[s].aggro.has_value());
}

// With no aggro and no units at all, one call of each function still lowers both the melee and the
// ranged cooldown by one (2 to 1).
TEST(StarMeleeCombat, CooldownRunsDownWithoutAggro) {
    Arena a;
    const std::size_t s = a.add_star(StarTier::Weak, HOME);
    a.stars[s].melee_cooldown = 2;
    a.stars[s].ranged_cooldown = 2;
    a.refill_grids();
    star_melee_combat(a.stars, a.units, 0, a.map, a.unit_grid);
    star_fire_projectiles(a.stars, a.units, a.projectiles, a.map, a.unit_grid);
    EXPECT_EQ(a.stars[s].melee_cooldown, 1u);
    EXPECT_EQ(a.stars[s].ranged_cooldown, 1u);
}

TEST(StarFireProjectiles, VolleyByTier) {
    const struct {
        const char* name;
        StarTier tier;
        float distance;
        std::vector<float> angles;
        int32_t want_damage;
        uint32_t want_ticks;
        float want_arc;
    } cases[] = {
        {"strong at 60", StarTier::Strong, 60.0f, {-0.15f, 0.0f, 0.15f}, 30, 9, 18.0f},
        {"medium at 100", StarTier::Medium, 100.0f, {-0.075f, 0.075f}, 18, 15, 30.0f},
        {"medium at 120", StarTier::Medium, 120.0f, {-0.075f, 0.075f}, 18, 18, 30.0f},
        {"medium at 10", StarTier::Medium, 10.0f, {-0.075f, 0.075f}, 18, 2, 5.0f},
        {"medium beyond 120", StarTier::Medium, 120.01f, {}, 0, 0, 0.0f},
        {"weak never", StarTier::Weak, 60.0f, {}, 0, 0, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Arena a;
        const std::size_t s = a.add_star(c.tier, HOME);
        a.stars[s].aggro = 3;
        // The star stands on high ground so that each shot must carry from_high_ground.
        a.set_terrain(HOME, Terrain::HighGround);
        // Toward +y: the star's facing becomes atan2(0, -d) = pi.
        a.add_unit(UnitType::Square, 3, {1000.0f, 1000.0f + c.distance});
        a.refill_grids();
        star_fire_projectiles(a.stars, a.units, a.projectiles, a.map, a.unit_grid);
        ASSERT_EQ(a.projectiles.size(), c.angles.size());
        if (c.angles.empty()) {
            // When no volley is fired, the cooldown is left at 0 instead of being reset.
            EXPECT_EQ(a.stars[s].ranged_cooldown, 0u);
            continue;
        }
        // The cooldown is 24 just after a volley, which matches one volley every 25 ticks.
        EXPECT_EQ(a.stars[s].ranged_cooldown, 24u);
        EXPECT_FLOAT_EQ(a.stars[s].facing, std::numbers::pi_v<float>);
        for (std::size_t k = 0; k < c.angles.size(); ++k) {
            SCOPED_TRACE(::testing::Message() << "shot " << k);
            const Projectile& p = a.projectiles[k];
            // Every shot starts at the star's own position, with prev_pos set to the same point.
            EXPECT_EQ(p.pos, HOME);
            EXPECT_EQ(p.prev_pos, HOME);
            EXPECT_EQ(p.damage, c.want_damage);
            EXPECT_EQ(p.ticks_left, c.want_ticks);
            EXPECT_EQ(p.flight_ticks, c.want_ticks);
            EXPECT_FLOAT_EQ(p.arc_height, c.want_arc);
            EXPECT_EQ(p.building_mult, 1.0f);
            EXPECT_EQ(p.splash_radius, 25.0f);
            EXPECT_EQ(p.owner, 0);
            EXPECT_FALSE(p.shooter.has_value());
            EXPECT_TRUE(p.from_high_ground);
            EXPECT_TRUE(p.splash);
            EXPECT_FALSE(p.ground_impact || p.shell);
            // Rotation of (0, 1) by a: (-sin a, cos a).
            EXPECT_NEAR(p.velocity.x, -6.6675f * std::sin(c.angles[k]), 1e-5f);
            EXPECT_NEAR(p.velocity.y, 6.6675f * std::cos(c.angles[k]), 1e-5f);
        }
    }
}

// An oblique fan bit for bit: u = (target - star) / K, each shot
// 6.6675 x (cos a u.x - sin a u.y, cos a u.y + sin a u.x).
TEST(StarFireProjectiles, ObliqueVolleyBitForBit) {
    // The fan angle is (i - (count - 1) / 2) * 0.15. For 3 shots that gives -0.15, 0 and 0.15, and
    // for 2 shots -0.075 and 0.075, the same angles VolleyByTier expects.
    const struct { StarTier tier; Position target; } cases[] = {
        {StarTier::Strong, {1063.7f, 918.3f}},
        {StarTier::Medium, {931.9f, 1077.1f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "tier " << int(c.tier));
        Arena a;
        const std::size_t s = a.add_star(c.tier, HOME);
        a.stars[s].aggro = 1;
        a.add_unit(UnitType::Square, 1, c.target);
        a.refill_grids();
        star_fire_projectiles(a.stars, a.units, a.projectiles, a.map, a.unit_grid);
        const uint32_t count = c.tier == StarTier::Strong ? 3 : 2;
        ASSERT_EQ(a.projectiles.size(), count);
        const float dx = c.target.x - HOME.x;
        const float dy = c.target.y - HOME.y;
        const float k = std::sqrt(dx * dx + dy * dy);
        const float ux = dx / k;
        const float uy = dy / k;
        const auto bits = [](float v) { return std::bit_cast<uint32_t>(v); };
        // The facing uses the same atan2(dx, -dy) convention as chasing in move_stars.
        EXPECT_EQ(bits(a.stars[s].facing), bits(std::atan2(dx, -dy)));
        for (uint32_t i = 0; i < count; ++i) {
            SCOPED_TRACE(::testing::Message() << "shot " << i);
            const float ang =
                (static_cast<float>(i) - static_cast<float>(count - 1) * 0.5f) * 0.15f;
            const float want_x = 6.6675f * (std::cos(ang) * ux - std::sin(ang) * uy);
            const float want_y = 6.6675f * (std::cos(ang) * uy + std::sin(ang) * ux);
            const Position v = a.projectiles[i].velocity;
            EXPECT_EQ(bits(v.x), bits(want_x)) << std::hexfloat << v.x << " want " << want_x;
            EXPECT_EQ(bits(v.y), bits(want_y)) << std::hexfloat << v.y << " want " << want_y;
            EXPECT_EQ(bits(a.projectiles[i].arc_height),
                      bits(std::clamp(k * 0.3f, 5.0f, 30.0f)));
        }
    }
}

// The unit stays 80 away, inside range 120, for all 60 ticks. Volleys at 0, 25 and 50 show a fresh
// star fires on its first call.
TEST(StarFireProjectiles, AVolleyEveryTwentyFiveTicks) {
    Arena a;
    const std::size_t s = a.add_star(StarTier::Strong, HOME);
    a.stars[s].aggro = 0;
    a.add_unit(UnitType::Square, 0, {1000.0f, 1080.0f});
    a.refill_grids();
    std::vector<uint32_t> volleys;
    for (uint32_t tick = 0; tick < 60; ++tick) {
        const std::size_t before = a.projectiles.size();
        star_fire_projectiles(a.stars, a.units, a.projectiles, a.map, a.unit_grid);
        if (a.projectiles.size() != before) volleys.push_back(tick);
    }
    EXPECT_EQ(volleys, (std::vector<uint32_t>{0, 25, 50}));
}

// Medium first releases after 150 calls (tick 149) and again 450 ticks later (tick 599). Strong's
// numbers are 120 calls and 360 ticks (119, 479). The radius is 90 for Medium and 120 for Strong,
// inclusive in both. Each blast deals 35 or 70 to units of every seat, including seat 6, which is
// not the aggro seat.
TEST(StarChargeAoe, ReleasesOnEveryUnitAroundOnItsCycle) {
    const struct {
        const char* name;
        StarTier tier;
        float inside;
        float outside;
        int32_t damage;
        std::vector<uint32_t> want_releases;
    } cases[] = {
        {"medium", StarTier::Medium, 90.0f, 90.01f, 35, {149, 599}},
        {"strong", StarTier::Strong, 120.0f, 120.01f, 70, {119, 479}},
        {"weak never", StarTier::Weak, 10.0f, 500.0f, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Arena a;
        const std::size_t s = a.add_star(c.tier, HOME);
        a.stars[s].aggro = 1;
        a.add_unit(UnitType::Square, 1, {1000.0f, 1000.0f + c.inside}, 1000000);
        // This unit belongs to seat 6, not the aggro seat 1, to show that the blast ignores seats.
        a.add_unit(UnitType::Square, 6, {1000.0f - c.inside, 1000.0f}, 1000000);
        a.add_unit(UnitType::Square, 1, {1000.0f, 1000.0f - c.outside}, 1000000);
        a.refill_grids();
        std::vector<uint32_t> releases;
        for (uint32_t tick = 0; tick < 700; ++tick) {
            const int32_t before = a.units[0].hp;
            star_charge_aoe(a.stars, a.units, tick, a.unit_grid);
            if (a.units[0].hp == before) continue;
            releases.push_back(tick);
            EXPECT_EQ(before - a.units[0].hp, c.damage);
            // Equal hp afterwards means the off-seat unit took the same damage from each release.
            EXPECT_EQ(a.units[1].hp, a.units[0].hp);  // every seat
            EXPECT_EQ(a.units[1].last_damage_tick, tick);
            EXPECT_EQ(a.units[2].hp, 1000000);
            // charge_ticks is back to 0 at every release, so the next charge starts over.
            EXPECT_EQ(a.stars[s].charge_ticks, 0u);
        }
        EXPECT_EQ(releases, c.want_releases);
    }
}

// Without aggro the charge drops to 0 but charge_cooldown stays at 7, unlike the melee and ranged
// cooldowns, which run down without aggro. Once aggro returns, the cooldown falls again (7 to 6).
TEST(StarChargeAoe, LosingAggroDropsTheChargeButNotTheCooldown) {
    Arena a;
    const std::size_t s = a.add_star(StarTier::Medium, HOME);
    a.stars[s].charge_ticks = 100;
    a.stars[s].charge_cooldown = 7;
    a.refill_grids();
    star_charge_aoe(a.stars, a.units, 0, a.unit_grid);
    EXPECT_EQ(a.stars[s].charge_ticks, 0u);
    EXPECT_EQ(a.stars[s].charge_cooldown, 7u);
    a.stars[s].aggro = 0;
    star_charge_aoe(a.stars, a.units, 1, a.unit_grid);
    EXPECT_EQ(a.stars[s].charge_cooldown, 6u);
    EXPECT_EQ(a.stars[s].charge_ticks, 0u);
}

}  // namespace
}  // namespace quill
