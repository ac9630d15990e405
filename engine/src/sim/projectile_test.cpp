// Ranged attacks: who fires this tick, the volleys of Circles, Catapults and ArrowTowers, and flight.
#include "sim/projectile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>

#include "sim/arena_test_fixture.h"

namespace quill {
namespace {

using arena::Arena;

// The tick handed to update_projectiles on every flight step; DamageIsSummedBeforeArmour reads it
// back as the unit's last_damage_tick.
constexpr uint32_t FLIGHT_TICK = 40;

// Collects once and fires Circles and Catapults, as one tick does.
void fire_units(Arena& a) {
    // The grids are rebuilt from the current entity lists first, because both fire functions
    // search them and tests add or move entities between calls.
    a.refill_grids();
    // Collection must come before firing: it fills scratch.circle_shots and
    // scratch.catapult_shots, which the two fire functions read, and it also steps cooldowns down,
    // so calling it twice in one tick would count down twice.
    collect_firing_units(a.units, a.scratch);
    fire_circle_projectiles(a.units, a.buildings, a.stars, a.buffs, a.bonuses, a.projectiles,
                            a.unit_grid, a.building_grid, a.map, a.rng, a.scratch);
    // Catapults fire after Circles, as in a tick; only the Circle call takes the rng, so a
    // Catapult volley never moves the generator.
    fire_catapult_projectiles(a.units, a.buildings, a.stars, a.buffs, a.bonuses, a.projectiles,
                              a.unit_grid, a.building_grid, a.map, a.scratch);
}

// Towers need no collection step: fire_arrow_tower_projectiles picks the ready towers itself and
// counts their cooldowns down in the same call.
void fire_towers(Arena& a) {
    a.refill_grids();
    fire_arrow_tower_projectiles(a.buildings, a.units, a.projectiles, a.map, a.buffs, a.unit_grid,
                                 a.scratch);
}

void fly(Arena& a) {
    // Landing shots look their victims up through the grids, so these are refilled to the
    // entities' present positions before every step.
    a.refill_grids();
    update_projectiles(a.projectiles, a.units, a.buildings, a.stars, a.buffs, a.bonuses, FLIGHT_TICK,
                       a.unit_grid, a.building_grid, a.scratch, a.map);
}

// Flies the arena's only projectile until it lands and returns where it landed.
Position fly_until_landed(Arena& a, uint32_t& ticks) {
    // Counts steps until update_projectiles drops the projectile, which happens on the step that
    // lands it.
    ticks = 0;
    Position landed{};
    while (!a.projectiles.empty()) {
        // The projectile is copied before the step because a landed one is removed, so its last
        // position has to be rebuilt as the pre-step position plus one velocity step.
        // Precondition: at most one projectile in the arena; with none the loop never runs and (0,
        // 0) with ticks 0 comes back.
        const Projectile before = a.projectiles[0];
        fly(a);
        ++ticks;
        landed = {before.pos.x + before.velocity.x, before.pos.y + before.velocity.y};
    }
    return landed;
}

float length(float x, float y) { return std::sqrt(x * x + y * y); }

// Turns a 32-bit word into the Circle jitter angle: the top 23 bits over 2^23 give [0, 1), scaled
// to [-0.04, 0.04) radians. Word 0 gives -0.04; word 0x80000000 gives 2^22 / 2^23 = 0.5, hence 0.
float jitter_of(uint32_t w) {
    return static_cast<float>(w >> 9) / 8388608.0f * 0.08f - 0.04f;
}

// Checks the seat-mask shortcut against the plain radius query: once both drop the querying seat's
// units, the index lists must match in content and order, so skipping own-only cells neither loses
// an enemy nor reorders anything.
TEST(ForEachEnemyCandidate, SameOrderAsTheGridQueryWithoutOwnOnlyCells) {
    Arena a;
    // A fixed seed keeps the random layout and queries the same on every run, so a failure
    // reproduces.
    ChaCha8Rng draw = ChaCha8Rng::seed_from_u64(99);
    for (int i = 0; i < 3000; ++i) {
        // Clustered armies, some units beyond the world's edges (border cells hold them).
        const PlayerId seat = static_cast<PlayerId>(draw.gen_range_u32(0, 3));
        // Army centres 900 apart (x 300, 1200, 2100) leave many cells holding a single seat, which
        // is exactly what the shortcut skips.
        const float cx = 300.0f + 900.0f * static_cast<float>(seat);
        a.add_unit(UnitType::Square, seat,
                   {draw.gen_range_f32(cx - 400.0f, cx + 400.0f), draw.gen_range_f32(-60.0f, 2600.0f)});
    }
    a.refill_grids();
    std::vector<uint8_t> cell_seats;
    // cell_seats is built from the grid just refilled; its entries are indexed by cell, so it is
    // only valid for that refill.
    fill_cell_seats(a.unit_grid, a.units, cell_seats);
    for (int q = 0; q < 400; ++q) {
        // Query centres reach 300 past the world on each side and radii reach 200, so the clamped
        // cell ranges at the borders are exercised.
        const float x = draw.gen_range_f32(-300.0f, 2800.0f);
        const float y = draw.gen_range_f32(-300.0f, 2800.0f);
        const float r = draw.gen_range_f32(0.0f, 200.0f);
        const PlayerId seat = static_cast<PlayerId>(draw.gen_range_u32(0, 3));
        std::vector<std::size_t> want;
        for (const std::size_t j : a.unit_grid.query_radius(x, y, r)) {
            // Both sides filter by owner, because for_each_enemy_candidate still yields own units
            // that share a cell with an enemy.
            if (a.units[j].owner != seat) want.push_back(j);
        }
        std::vector<std::size_t> got;
        for_each_enemy_candidate(a.unit_grid, cell_seats, x, y, r, seat, [&](std::size_t j) {
            if (a.units[j].owner != seat) got.push_back(j);
        });
        // ASSERT stops at the first mismatching query, which the message prints.
        ASSERT_EQ(got, want) << "query " << x << "," << y << " r " << r << " seat " << int(seat);
    }
}

TEST(FireCircleProjectiles, RangeIsInclusive) {
    // The Circle range is compared inclusively: at 105 it fires and at 105.01 it does not; with
    // range multiplier 1.5 the limit becomes 157.5, so 157.6 holds fire.
    const struct { float distance; float range_mult; bool fires; } cases[] = {
        {105.0f, 1.0f, true},  {105.01f, 1.0f, false}, {30.0f, 1.0f, true},
        {157.5f, 1.5f, true},  {157.6f, 1.5f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.distance << " with range x" << c.range_mult);
        Arena a;
        a.buffs[0].circle_range_mult = c.range_mult;
        a.add_unit(UnitType::Circle, 0, {500.0f, 500.0f});
        a.add_unit(UnitType::Square, 1, {500.0f + c.distance, 500.0f});
        const ChaCha8Rng before = a.rng;
        fire_units(a);
        EXPECT_EQ(a.projectiles.size(), c.fires ? 1u : 0u);
        // A Circle that fires takes cooldown 18 at speed multiplier 1; one that finds nothing
        // keeps 0 and is ready again next tick.
        EXPECT_EQ(a.units[0].cooldown, c.fires ? 18u : 0u);
        // Comparing whole generator states proves the jitter word is drawn only when a volley
        // leaves, so idle Circles never shift later draws.
        EXPECT_EQ(a.rng == before, !c.fires);  // a word is drawn only for a volley
    }
}

// Circle shots fly at full PROJECTILE_SPEED for ceil(d / 6.6675) ticks, capped at 18, so they land
// at ticks × 6.6675 rather than on the aim: 100 gives 15 ticks, landing at 100.0125; 150 at range
// ×1.5 would need 23, is capped at 18 and lands short at 120.015; 50 needs 8 and overshoots to
// 53.34; 6 gives one tick with the arc clamped up to 5.
TEST(FireCircleProjectiles, FlightTicksArcAndLandingDistance) {
    const struct {
        float distance;
        float range_mult;
        uint32_t want_ticks;
        float want_arc;
        float want_landing;  // distance from the Circle
    } cases[] = {
        {100.0f, 1.0f, 15, 30.0f, 100.0125f},
        {150.0f, 1.5f, 18, 30.0f, 120.015f},   // capped at 18 ticks: lands short
        {50.0f, 1.0f, 8, 15.0f, 53.34f},       // one step past the aim point
        {6.0f, 1.0f, 1, 5.0f, 6.6675f},
        {20.0f, 1.0f, 3, 6.0f, 20.0025f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "distance " << c.distance);
        Arena a;
        a.buffs[0].circle_range_mult = c.range_mult;
        const Position s{500.0f, 500.0f};
        a.add_unit(UnitType::Circle, 0, s);
        a.add_unit(UnitType::Square, 1, {500.0f + c.distance, 500.0f});
        fire_units(a);
        ASSERT_EQ(a.projectiles.size(), 1u);
        const Projectile& p = a.projectiles[0];
        // A fresh projectile starts on the shooter with prev_pos equal to pos, as no step has been
        // taken yet.
        EXPECT_EQ(p.pos, s);
        EXPECT_EQ(p.prev_pos, s);
        EXPECT_EQ(p.ticks_left, c.want_ticks);
        EXPECT_EQ(p.flight_ticks, c.want_ticks);
        EXPECT_FLOAT_EQ(p.arc_height, c.want_arc);
        // Without items a Circle shot carries damage 12, one fifth of it against buildings, no
        // splash radius and none of the shell flags; owner and shooter are both the firing seat.
        EXPECT_EQ(p.damage, 12);
        EXPECT_EQ(p.building_mult, 0.2f);
        EXPECT_EQ(p.splash_radius, 0.0f);
        EXPECT_EQ(p.owner, 0);
        EXPECT_EQ(p.shooter, std::optional<PlayerId>(0));
        EXPECT_FALSE(p.splash || p.ground_impact || p.shell || p.from_high_ground);
        // The target is moved away so the landing resolves on empty ground and only the flight
        // path is measured.
        a.units[1].pos = {3000.0f, 3000.0f};  // out of the way: only the flight is measured
        uint32_t ticks = 0;
        const Position landed = fly_until_landed(a, ticks);
        EXPECT_EQ(ticks, c.want_ticks);
        // The 2e-3 tolerance absorbs float drift from adding the velocity up to 18 times.
        EXPECT_NEAR(length(landed.x - s.x, landed.y - s.y), c.want_landing, 2e-3f);
    }
}

// One next_u32 is drawn per volley however many projectiles it holds; each projectile leaves at
// full speed on the jittered aim angle plus a fan offset of (k − extra/2) × 0.15 radians, so one
// extra item gives ±0.075 and two give −0.15, 0 and 0.15.
TEST(FireCircleProjectiles, OneJitterWordPerVolleyAndExtraProjectilesFanOut) {
    const struct { uint32_t extra; std::vector<float> offsets; } cases[] = {
        {0, {0.0f}},
        {1, {-0.075f, 0.075f}},
        {2, {-0.15f, 0.0f, 0.15f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "extra " << c.extra);
        Arena a;
        a.buffs[0].extra_projectiles = c.extra;
        a.add_unit(UnitType::Circle, 0, {500.0f, 500.0f});
        a.add_unit(UnitType::Square, 1, {560.0f, 580.0f});  // 100 away at atan2(80, 60)
        // A copy advanced by one word yields both the expected jitter and the state the firing
        // must leave the generator in.
        ChaCha8Rng replica = a.rng;
        const float jitter = jitter_of(replica.next_u32());
        fire_units(a);
        EXPECT_EQ(a.rng, replica);
        ASSERT_EQ(a.projectiles.size(), c.offsets.size());
        for (std::size_t k = 0; k < c.offsets.size(); ++k) {
            const Position v = a.projectiles[k].velocity;
            EXPECT_NEAR(length(v.x, v.y), 6.6675f, 1e-5f);
            EXPECT_NEAR(std::atan2(v.y, v.x), std::atan2(80.0f, 60.0f) + jitter + c.offsets[k],
                        2e-6f);
        }
    }
}

// Every item counts up to a cap no match played by the rules reaches; beyond it (only a file
// can ask for more) the volley stops growing.
TEST(FireCircleProjectiles, VolleySizeFollowsTheItemsUpToTheCap) {
    // A volley holds min(extra, MAX_EXTRA_PROJECTILES) + 1 projectiles: 64 items give 65, the cap
    // itself gives 1001, and 4294967295 is held at 1001.
    const struct { uint32_t extra; size_t want; } cases[] = {
        {64, 65},
        {65, 66},
        {MAX_EXTRA_PROJECTILES - 1, MAX_EXTRA_PROJECTILES},
        {MAX_EXTRA_PROJECTILES, MAX_EXTRA_PROJECTILES + 1},
        {MAX_EXTRA_PROJECTILES + 1, MAX_EXTRA_PROJECTILES + 1},
        {4294967295u, MAX_EXTRA_PROJECTILES + 1},
    };
    // Keeps the 64 and 65 cases below the cap, where each item must still add one projectile.
    static_assert(MAX_EXTRA_PROJECTILES >= 1000);
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "extra " << c.extra);
        Arena a;
        a.buffs[0].extra_projectiles = c.extra;
        a.add_unit(UnitType::Circle, 0, {500.0f, 500.0f});
        a.add_unit(UnitType::Square, 1, {560.0f, 580.0f});
        fire_units(a);
        EXPECT_EQ(a.projectiles.size(), c.want);
    }
}

// Every velocity of a volley, bit for bit, from the rule written out step by step: the
// jitter word, the unit direction, its rotation by the jitter, the fan offset, the speed.
TEST(FireCircleProjectiles, VolleyVelocitiesBitForBit) {
    // The expectation repeats the firing rule's float operations in the same order, so any
    // reordering in the code shows up as a differing bit.
    const struct {
        const char* name;
        Position target;
        Position target_prev;
        bool ballistics;
        uint32_t extra;
        Position want_aim;  // the aim point the rule gives
    } cases[] = {
        {"oblique single", {571.3f, 437.9f}, {571.3f, 437.9f}, false, 0, {571.3f, 437.9f}},
        {"oblique fan of three", {433.7f, 561.1f}, {433.7f, 561.1f}, false, 2, {433.7f, 561.1f}},
        {"fan of two", {517.25f, 598.5f}, {517.25f, 598.5f}, false, 1, {517.25f, 598.5f}},
        // |(60, 2t)| = 6.6675 t: the aim lies 2t above the target.
        {"led target", {560.0f, 500.0f}, {560.0f, 498.0f}, true, 0, {0.0f, 0.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Arena a;
        a.buffs[0].ballistics = c.ballistics;
        a.buffs[0].extra_projectiles = c.extra;
        const Position s{500.0f, 500.0f};
        a.add_unit(UnitType::Circle, 0, s);
        const std::size_t t = a.add_unit(UnitType::Square, 1, c.target);
        a.units[t].prev_pos = c.target_prev;
        // Without ballistics the aim is the target itself; the led case's want_aim is unused,
        // being replaced by the quadratic below.
        Position aim = c.want_aim;
        if (c.ballistics) {
            const float vx = c.target.x - c.target_prev.x;
            const float vy = c.target.y - c.target_prev.y;
            const float dx = c.target.x - s.x;
            const float dy = c.target.y - s.y;
            // The lead time solves |D + V t| = speed × t, i.e. (V·V − speed²) t² + 2 (V·D) t + D·D
            // = 0, with 44.455555 standing as speed squared. For the led case V = (0, 2) and D =
            // (60, 0): qa = −40.46, qb = 0, qc = 3600, roots ±9.43.
            const float qa = vx * vx + vy * vy - 44.455555f;
            const float qb = 2.0f * (vy * dy + vx * dx);
            const float qc = dx * dx + dy * dy;
            const float root = std::sqrt(qb * qb - 4.0f * qa * qc);
            const float t1 = (-qb + root) / (2.0f * qa);
            const float t2 = (-qb - root) / (2.0f * qa);
            // When both roots are positive the earlier time is taken, otherwise the larger root,
            // which is the positive one when the signs differ: here 9.43, aiming at (560, 518.87).
            const float lead = t1 > 0.0f && t2 > 0.0f ? std::min(t1, t2) : std::max(t1, t2);
            aim = {c.target.x + vx * lead, c.target.y + vy * lead};
        }
        ChaCha8Rng replica = a.rng;
        const uint32_t w = replica.next_u32();
        const float j = static_cast<float>(w >> 9) / 8388608.0f * 0.08f - 0.04f;
        const float dx = aim.x - s.x;
        const float dy = aim.y - s.y;
        const float d = std::sqrt(dx * dx + dy * dy);
        const float ux = dx / d;
        const float uy = dy / d;
        // The unit direction is rotated by the jitter first and by each projectile's fan offset
        // afterwards; the code must rotate in these two steps to match bit for bit.
        const float bx = ux * std::cos(j) - uy * std::sin(j);
        const float by = ux * std::sin(j) + uy * std::cos(j);
        fire_units(a);
        ASSERT_EQ(a.projectiles.size(), c.extra + 1);
        for (uint32_t k = 0; k <= c.extra; ++k) {
            SCOPED_TRACE(::testing::Message() << "projectile " << k);
            const float ak = (static_cast<float>(k) - static_cast<float>(c.extra) * 0.5f) * 0.15f;
            const float want_x = (bx * std::cos(ak) - by * std::sin(ak)) * 6.6675f;
            const float want_y = (bx * std::sin(ak) + by * std::cos(ak)) * 6.6675f;
            const Position v = a.projectiles[k].velocity;
            EXPECT_EQ(std::bit_cast<uint32_t>(v.x), std::bit_cast<uint32_t>(want_x))
                << std::hexfloat << v.x << " want " << want_x;
            EXPECT_EQ(std::bit_cast<uint32_t>(v.y), std::bit_cast<uint32_t>(want_y))
                << std::hexfloat << v.y << " want " << want_y;
            // Flight ticks and arc come from the distance to the aim point, not to the target's
            // present position, and are shared by every projectile of the fan.
            EXPECT_EQ(a.projectiles[k].ticks_left, flight_ticks_for(d, 18));
            EXPECT_EQ(std::bit_cast<uint32_t>(a.projectiles[k].arc_height),
                      std::bit_cast<uint32_t>(std::clamp(0.3f * d, 5.0f, 30.0f)));
        }
    }
}

TEST(FireCircleProjectiles, CooldownAfterAVolley) {
    // The 18-tick Circle cooldown is divided by the fire speed multiplier: 1.25 gives 14.4, stored
    // as 14; 2.0 gives 9 and 3.0 gives 6, both raised to a floor of 10; 0.5 doubles it to 36.
    const struct { float speed_mult; uint32_t want; } cases[] = {
        {1.0f, 18}, {1.25f, 14}, {1.5f, 12}, {2.0f, 10}, {3.0f, 10}, {0.5f, 36},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "speed x" << c.speed_mult);
        Arena a;
        a.buffs[0].circle_fire_speed_mult = c.speed_mult;
        a.add_unit(UnitType::Circle, 0, {500.0f, 500.0f});
        a.add_unit(UnitType::Square, 1, {550.0f, 500.0f});
        fire_units(a);
        EXPECT_EQ(a.units[0].cooldown, c.want);
    }
}

// The nearest candidate wins; at equal distance a unit beats a building and a building beats a
// star, while a star 59 away beats a unit 60 away. An attack_target overrides nearness and may be
// a star, but an ordered own unit, an ordered target beyond range or an id matching nothing makes
// the Circle hold fire rather than fall back to the nearest enemy. An enemy 0.005 from the Circle
// yields no volley.
TEST(FireCircleProjectiles, TargetChoice) {
    // The Circle stands at (500, 500); each case lists what stands where and which
    // direction the volley must take (or none).
    enum What { EnemyUnit, OwnUnit, EnemyBuilding, OwnBuilding, Star };
    struct Thing { What what; Position pos; };
    const struct {
        const char* name;
        std::vector<Thing> things;
        int ordered;  // index into things of the attack target, -1 for none, -2 unknown id
        bool fires;
        Position toward;
    } cases[] = {
        {"unit beats building at equal distance",
         {{EnemyBuilding, {500.0f, 560.0f}}, {EnemyUnit, {560.0f, 500.0f}}}, -1, true, {1, 0}},
        {"building beats star at equal distance",
         {{Star, {440.0f, 500.0f}}, {EnemyBuilding, {500.0f, 560.0f}}}, -1, true, {0, 1}},
        {"strictly nearer star wins", {{EnemyUnit, {560.0f, 500.0f}}, {Star, {500.0f, 441.0f}}},
         -1, true, {0, -1}},
        {"own units and buildings are ignored",
         {{OwnUnit, {530.0f, 500.0f}}, {OwnBuilding, {500.0f, 530.0f}}}, -1, false, {}},
        {"ordered enemy beyond a nearer one",
         {{EnemyUnit, {530.0f, 500.0f}}, {EnemyUnit, {500.0f, 590.0f}}}, 1, true, {0, 1}},
        {"ordered star", {{EnemyUnit, {530.0f, 500.0f}}, {Star, {420.0f, 500.0f}}}, 1, true,
         {-1, 0}},
        {"ordered own unit holds fire", {{EnemyUnit, {530.0f, 500.0f}}, {OwnUnit, {520.0f, 500.0f}}},
         1, false, {}},
        {"ordered target out of range holds fire",
         {{EnemyUnit, {530.0f, 500.0f}}, {EnemyUnit, {610.0f, 500.0f}}}, 1, false, {}},
        {"unknown ordered id holds fire", {{EnemyUnit, {530.0f, 500.0f}}}, -2, false, {}},
        {"aim point on the Circle itself", {{EnemyUnit, {500.005f, 500.0f}}}, -1, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Arena a;
        const std::size_t circle = a.add_unit(UnitType::Circle, 0, {500.0f, 500.0f});
        // Stays 0 unless one of the things is the ordered target.
        uint32_t ordered_id = 0;
        for (std::size_t k = 0; k < c.things.size(); ++k) {
            const Thing& t = c.things[k];
            uint32_t id = 0;
            switch (t.what) {
                case EnemyUnit: id = a.units[a.add_unit(UnitType::Square, 1, t.pos)].id; break;
                case OwnUnit: id = a.units[a.add_unit(UnitType::Square, 0, t.pos)].id; break;
                case EnemyBuilding:
                    id = a.buildings[a.add_building(BuildingKind::Hematite, 1, t.pos)].id;
                    break;
                case OwnBuilding:
                    id = a.buildings[a.add_building(BuildingKind::Hematite, 0, t.pos)].id;
                    break;
                case Star: id = a.stars[a.add_star(StarTier::Weak, t.pos)].id; break;
            }
            if (static_cast<int>(k) == c.ordered) ordered_id = id;
        }
        if (c.ordered >= 0) a.units[circle].attack_target = ordered_id;
        // An id the case treats as matching no entity, so the order's lookup comes back empty.
        if (c.ordered == -2) a.units[circle].attack_target = 424242u;
        const ChaCha8Rng before = a.rng;
        fire_units(a);
        if (!c.fires) {
            EXPECT_TRUE(a.projectiles.empty());
            // A Circle holding fire keeps cooldown 0 and leaves the generator untouched, so it
            // simply tries again next tick.
            EXPECT_EQ(a.units[circle].cooldown, 0u);
            EXPECT_EQ(a.rng, before);
            continue;
        }
        ASSERT_EQ(a.projectiles.size(), 1u);
        const Position v = a.projectiles[0].velocity;
        // Jitter is at most 0.04 rad: the direction stays within 0.04 of the target's.
        const float cos_angle = (v.x * c.toward.x + v.y * c.toward.y) / length(v.x, v.y);
        // cos(0.0401) allows the 0.04 jitter plus a small float margin.
        EXPECT_GT(cos_angle, std::cos(0.0401f));
    }
}

// With ballistics the Circle aims where a full-speed shot would meet the target, taking pos −
// prev_pos as the target's velocity. A step shorter than 0.001 (here 0.0008) counts as standing
// still, and without the item the present position is used even for a moving target.
TEST(FireCircleProjectiles, BallisticsLeadsAMovingUnit) {
    const struct {
        const char* name;
        Position shooter;
        Position target_prev;
        Position target_pos;
        bool ballistics;
        Position want_aim;
    } cases[] = {
        // |(60, 2t)| = 6.6675 t gives t = 9.43336; the aim is 2t above the target.
        {"moving across", {500.0f, 500.0f}, {560.0f, 498.0f}, {560.0f, 500.0f}, true, {560.0f, 518.8667f}},
        {"without the item", {500.0f, 500.0f}, {560.0f, 498.0f}, {560.0f, 500.0f}, false, {560.0f, 500.0f}},
        {"standing still", {500.0f, 500.0f}, {560.0f, 500.0f}, {560.0f, 500.0f}, true, {560.0f, 500.0f}},
        {"movement below 0.001 is none", {500.0f, 500.0f}, {560.0f, 499.9992f}, {560.0f, 500.0f}, true,
         {560.0f, 500.0f}},
        // Receding at 3 per tick: 60 + 3t = 6.6675 t gives t = 16.3599, aim x 609.08.
        {"running away", {500.0f, 500.0f}, {557.0f, 500.0f}, {560.0f, 500.0f}, true, {609.0797f, 500.0f}},
        // Faster than a shot and closing in: two positive times, the earlier one counts
        // (t = 4.59687, not 44.52 which would aim behind the Circle).
        {"closing in fast", {500.0f, 500.0f}, {568.0f, 520.0f}, {560.0f, 520.0f}, true,
         {523.2250f, 520.0f}},
        // The lead point is clamped into the world.
        {"clamped at the edge", {2380.0f, 2490.0f}, {2440.0f, 2488.0f}, {2440.0f, 2490.0f}, true,
         {2440.0f, 2500.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Arena a;
        a.buffs[0].ballistics = c.ballistics;
        const Position s = c.shooter;
        a.add_unit(UnitType::Circle, 0, s);
        const std::size_t t = a.add_unit(UnitType::Square, 1, c.target_pos);
        a.units[t].prev_pos = c.target_prev;
        ChaCha8Rng replica = a.rng;
        // Drawn from a copy so the expected jitter is known before firing consumes the same word.
        const float jitter = jitter_of(replica.next_u32());
        fire_units(a);
        ASSERT_EQ(a.projectiles.size(), 1u);
        const Position v = a.projectiles[0].velocity;
        const float want = std::atan2(c.want_aim.y - s.y, c.want_aim.x - s.x) + jitter;
        // 2e-5 covers the rounding between the traced aim values and the code's float lead.
        EXPECT_NEAR(std::atan2(v.y, v.x), want, 2e-5f);
    }
}

// With the splash_damage buff a Circle shot carries splash with radius 25, and from_high_ground
// follows the terrain under the shooter when it fires.
TEST(FireCircleProjectiles, SplashItemAndHighGroundAreStamped) {
    Arena a;
    a.buffs[0].splash_damage = true;
    a.set_terrain({500.0f, 500.0f}, Terrain::HighGround);
    a.add_unit(UnitType::Circle, 0, {500.0f, 500.0f});
    a.add_unit(UnitType::Square, 1, {560.0f, 500.0f});
    fire_units(a);
    ASSERT_EQ(a.projectiles.size(), 1u);
    EXPECT_TRUE(a.projectiles[0].splash);
    EXPECT_EQ(a.projectiles[0].splash_radius, 25.0f);
    EXPECT_TRUE(a.projectiles[0].from_high_ground);
}

// Each collect call counts a Circle's cooldown down before listing it, so after a volley sets 18
// it fires again 18 ticks later (0, 18, …, 198). A Catapult is listed only if its cooldown was
// already 0 when collection began, so its 96 takes 97 ticks to clear (0, 97, 194).
TEST(CollectFiringUnits, CircleEveryCooldownTicksCatapultEveryNinetySeven) {
    Arena a;
    a.add_unit(UnitType::Circle, 0, {500.0f, 500.0f});
    a.add_unit(UnitType::Catapult, 0, {500.0f, 700.0f});
    a.add_unit(UnitType::Square, 1, {560.0f, 500.0f}, 1000000);
    a.add_unit(UnitType::Square, 1, {500.0f, 800.0f}, 1000000);
    std::vector<uint32_t> circle_volleys;
    std::vector<uint32_t> catapult_volleys;
    for (uint32_t tick = 0; tick < 200; ++tick) {
        // Clearing every tick leaves only this tick's new projectiles; nothing is flown, so no
        // target is ever damaged and each keeps drawing fire.
        a.projectiles.clear();
        fire_units(a);
        for (const Projectile& p : a.projectiles) {
            // p.shell tells Catapult shells from Circle shots, and only the first projectile of a
            // tick records the volley.
            std::vector<uint32_t>& volleys = p.shell ? catapult_volleys : circle_volleys;
            if (volleys.empty() || volleys.back() != tick) volleys.push_back(tick);
        }
    }
    EXPECT_EQ(circle_volleys, (std::vector<uint32_t>{0, 18, 36, 54, 72, 90, 108, 126, 144, 162, 180,
                                                     198}));
    EXPECT_EQ(catapult_volleys, (std::vector<uint32_t>{0, 97, 194}));
}

// A Circle is listed unless it moves on a plain move order (move_target with neither attack_moving
// nor attack_target); a moving Catapult is listed only with a ground order; Squares never are.
// any_focus_target follows whether the unit has an attack_target. Cooldowns fall by one per call,
// but a Catapult at 1 is not listed on the call that brings it to 0.
TEST(CollectFiringUnits, WhoIsListed) {
    const struct {
        const char* name;
        UnitType type;
        bool move_target;
        bool attack_moving;
        bool attack_target;
        bool attack_ground;
        uint32_t cooldown;
        bool listed;
        uint32_t cooldown_after;
    } cases[] = {
        {"idle circle", UnitType::Circle, false, false, false, false, 0, true, 0},
        {"moving circle", UnitType::Circle, true, false, false, false, 0, false, 0},
        {"attack-moving circle", UnitType::Circle, true, true, false, false, 0, true, 0},
        {"circle with a target", UnitType::Circle, true, false, true, false, 0, true, 0},
        {"circle reaching 0", UnitType::Circle, false, false, false, false, 1, true, 0},
        {"circle cooling", UnitType::Circle, false, false, false, false, 2, false, 1},
        {"idle catapult", UnitType::Catapult, false, false, false, false, 0, true, 0},
        {"moving catapult", UnitType::Catapult, true, false, false, false, 0, false, 0},
        {"moving catapult with ground order", UnitType::Catapult, true, false, false, true, 0, true, 0},
        {"catapult reaching 0 waits a tick", UnitType::Catapult, false, false, false, false, 1, false, 0},
        {"square never", UnitType::Square, false, false, false, false, 0, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Arena a;
        const std::size_t u = a.add_unit(c.type, 2, {100.0f, 100.0f});
        if (c.move_target) a.units[u].move_target = Position{300.0f, 300.0f};
        a.units[u].attack_moving = c.attack_moving;
        if (c.attack_target) a.units[u].attack_target = 5u;
        if (c.attack_ground) a.units[u].attack_ground = Position{200.0f, 100.0f};
        a.units[u].cooldown = c.cooldown;
        collect_firing_units(a.units, a.scratch);
        const std::size_t listed = a.scratch.circle_shots.size() + a.scratch.catapult_shots.size();
        EXPECT_EQ(listed, c.listed ? 1u : 0u);
        EXPECT_EQ(a.scratch.any_focus_target, c.attack_target);
        EXPECT_EQ(a.units[u].cooldown, c.cooldown_after);
    }
}

// The Catapult band compares squared distances with CATAPULT_MIN_SQ = 50² and CATAPULT_MAX_SQ =
// 160², both ends inclusive: 50 and 160 fire, 49.9 and 160.1 do not. A ground order obeys the same
// band, so points 30 or 200 away fire nothing. A volley is five shells and leaves cooldown 96.
TEST(FireCatapultProjectiles, RangeBandIsFiftyToOneSixty) {
    const struct { const char* name; float distance; bool ground; bool fires; } cases[] = {
        {"50", 50.0f, false, true},          {"160", 160.0f, false, true},
        {"49.9", 49.9f, false, false},       {"160.1", 160.1f, false, false},
        {"ground at 50", 50.0f, true, true}, {"ground at 30", 30.0f, true, false},
        {"ground at 200", 200.0f, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Arena a;
        const std::size_t k = a.add_unit(UnitType::Catapult, 0, {500.0f, 500.0f});
        // The ground point lies straight down from the Catapult at the case's distance; otherwise
        // an enemy Square stands due east.
        if (c.ground) {
            a.units[k].attack_ground = Position{500.0f, 500.0f + c.distance};
        } else {
            a.add_unit(UnitType::Square, 1, {500.0f + c.distance, 500.0f});
        }
        fire_units(a);
        EXPECT_EQ(a.projectiles.size(), c.fires ? 5u : 0u);
        EXPECT_EQ(a.units[k].cooldown, c.fires ? 96u : 0u);
    }
}

// The unit 20 away is inside the minimum distance and skipped, so with no order the enemy at 100
// is chosen; the own unit at 100 is ignored and the star is never considered. An ordered building
// 120 away is accepted, while an ordered own unit or star holds fire.
TEST(FireCatapultProjectiles, TargetChoice) {
    const struct {
        const char* name;
        int ordered;  // 0 enemy unit, 1 own unit, 2 star, 3 enemy building, -1 none
        bool fires;
        Position want_target;
    } cases[] = {
        {"nearest enemy in the band", -1, true, {600.0f, 500.0f}},
        {"ordered enemy building", 3, true, {500.0f, 620.0f}},
        {"ordered own unit holds fire", 1, false, {}},
        {"ordered star holds fire", 2, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Arena a;
        const std::size_t k = a.add_unit(UnitType::Catapult, 0, {500.0f, 500.0f});
        a.add_unit(UnitType::Square, 1, {520.0f, 500.0f});   // too near
        const std::size_t enemy = a.add_unit(UnitType::Square, 1, {600.0f, 500.0f});
        const std::size_t own = a.add_unit(UnitType::Square, 0, {400.0f, 500.0f});
        const std::size_t star = a.add_star(StarTier::Weak, {500.0f, 400.0f});
        const std::size_t building = a.add_building(BuildingKind::Hematite, 1, {500.0f, 620.0f});
        const uint32_t ids[] = {a.units[enemy].id, a.units[own].id, a.stars[star].id,
                                a.buildings[building].id};
        if (c.ordered >= 0) a.units[k].attack_target = ids[c.ordered];
        fire_units(a);
        if (!c.fires) {
            EXPECT_TRUE(a.projectiles.empty());
            continue;
        }
        ASSERT_EQ(a.projectiles.size(), 5u);
        const Projectile& first = a.projectiles[0];
        // The first shell aims at the target point itself and moves D / n per tick, so pos +
        // velocity × ticks_left gives back the target within rounding.
        EXPECT_NEAR(first.pos.x + first.velocity.x * static_cast<float>(first.ticks_left),
                    c.want_target.x, 1e-3f);
        EXPECT_NEAR(first.pos.y + first.velocity.y * static_cast<float>(first.ticks_left),
                    c.want_target.y, 1e-3f);
    }
}

// Shell i lands on T, T + 14u ± 6q or T − 9u ± 13q, u being the unit direction from Catapult to T
// and q = (−u.y, u.x). For T = (600, 500), u = (1, 0) and q = (0, 1) give (614, 506), (614, 494),
// (591, 513), (591, 487); ticks are ceil(|point − S| / 6.6675): 100 → 15, |(114, 6)| = 114.16 →
// 18, |(91, 13)| = 91.92 → 14.
TEST(FireCatapultProjectiles, FiveShellsLandOnThePattern) {
    const struct {
        Position target;
        Position want[5];
        uint32_t want_ticks[5];
    } cases[] = {
        {{600.0f, 500.0f},
         {{600.0f, 500.0f}, {614.0f, 506.0f}, {614.0f, 494.0f}, {591.0f, 513.0f}, {591.0f, 487.0f}},
         {15, 18, 18, 14, 14}},
        {{500.0f, 600.0f},
         {{500.0f, 600.0f}, {494.0f, 614.0f}, {506.0f, 614.0f}, {487.0f, 591.0f}, {513.0f, 591.0f}},
         {15, 18, 18, 14, 14}},
        {{404.0f, 572.0f},  // 3-4-5 direction (-0.8, 0.6), distance 120
         {{404.0f, 572.0f}, {389.2f, 575.6f}, {396.4f, 585.2f}, {403.4f, 556.2f}, {419.0f, 577.0f}},
         {18, 21, 21, 17, 17}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "target " << c.target.x << "," << c.target.y);
        Arena a;
        const std::size_t k = a.add_unit(UnitType::Catapult, 0, {500.0f, 500.0f});
        // A ground order fixes the target point, so the pattern does not depend on any unit
        // search.
        a.units[k].attack_ground = c.target;
        fire_units(a);
        ASSERT_EQ(a.projectiles.size(), 5u);
        for (std::size_t i = 0; i < 5; ++i) {
            SCOPED_TRACE(::testing::Message() << "shell " << i);
            const Projectile& p = a.projectiles[i];
            // Every shell carries damage 36, arc 120, triple damage to buildings, splash 35 and
            // the splash, ground-impact and shell flags.
            EXPECT_EQ(p.damage, 36);
            EXPECT_EQ(p.ticks_left, c.want_ticks[i]);
            EXPECT_EQ(p.flight_ticks, c.want_ticks[i]);
            EXPECT_EQ(p.arc_height, 120.0f);
            EXPECT_EQ(p.building_mult, 3.0f);
            EXPECT_EQ(p.splash_radius, 35.0f);
            EXPECT_TRUE(p.splash && p.ground_impact && p.shell);
        }
        // Fly them: each lands on its pattern point in its own tick.
        a.units.clear();
        std::vector<Position> landed;
        std::vector<uint32_t> landed_at;
        for (uint32_t tick = 1; !a.projectiles.empty(); ++tick) {
            // Copied before each step because landed shells are dropped; a shell with ticks_left 1
            // before the step is one that lands in it.
            const std::vector<Projectile> before = a.projectiles;
            fly(a);
            for (const Projectile& p : before) {
                if (p.ticks_left == 1) {
                    landed.push_back({p.pos.x + p.velocity.x, p.pos.y + p.velocity.y});
                    landed_at.push_back(tick);
                }
            }
        }
        ASSERT_EQ(landed.size(), 5u);
        for (std::size_t i = 0; i < 5; ++i) {
            // Flight order by ticks: match each landing to its pattern point by its tick count.
            bool found = false;
            for (std::size_t j = 0; j < 5; ++j) {
                // Only pattern points with the same flight time qualify; pairs share a time (18,
                // 18 and 14, 14 in the first case), so the coordinates decide within a pair.
                if (c.want_ticks[j] != landed_at[i]) continue;
                if (std::fabs(landed[i].x - c.want[j].x) < 2e-3f &&
                    std::fabs(landed[i].y - c.want[j].y) < 2e-3f) {
                    found = true;
                }
            }
            EXPECT_TRUE(found) << "landing " << landed[i].x << "," << landed[i].y << " at tick "
                               << landed_at[i];
        }
    }
}

// Shell velocities bit for bit: T + 14u + 6q and the others summed left to right, then
// D / n, so that every shell lands exactly on its point on every machine.
TEST(FireCatapultProjectiles, ShellVelocitiesBitForBit) {
    // Off-axis targets with fractional coordinates make any rounding difference in the pattern
    // visible.
    const Position ground[] = {{404.3f, 571.9f}, {611.7f, 431.3f}, {523.9f, 641.7f}};
    for (const Position tp : ground) {
        SCOPED_TRACE(::testing::Message() << "target " << tp.x << "," << tp.y);
        Arena a;
        const Position s{500.0f, 500.0f};
        const std::size_t k = a.add_unit(UnitType::Catapult, 0, s);
        a.units[k].attack_ground = tp;
        fire_units(a);
        ASSERT_EQ(a.projectiles.size(), 5u);
        const float tx = tp.x - s.x;
        const float ty = tp.y - s.y;
        const float len = std::sqrt(tx * tx + ty * ty);
        const float ux = tx / len;
        const float uy = ty / len;
        const float qx = -uy;
        const float qy = ux;
        const Position points[5] = {
            tp,
            {tp.x + 14.0f * ux + 6.0f * qx, tp.y + 14.0f * uy + 6.0f * qy},
            {tp.x + 14.0f * ux - 6.0f * qx, tp.y + 14.0f * uy - 6.0f * qy},
            {tp.x - 9.0f * ux + 13.0f * qx, tp.y - 9.0f * uy + 13.0f * qy},
            {tp.x - 9.0f * ux - 13.0f * qx, tp.y - 9.0f * uy - 13.0f * qy},
        };
        for (std::size_t i = 0; i < 5; ++i) {
            SCOPED_TRACE(::testing::Message() << "shell " << i);
            const float dx = points[i].x - s.x;
            const float dy = points[i].y - s.y;
            // The step count uses max(distance, 0.01), so even a point on the Catapult gives n = 1
            // and n is never 0; the velocity is the offset divided by that float count.
            const float n = std::ceil(std::max(std::sqrt(dx * dx + dy * dy), 0.01f) / 6.6675f);
            const Projectile& p = a.projectiles[i];
            EXPECT_EQ(p.ticks_left, static_cast<uint32_t>(n));
            EXPECT_EQ(std::bit_cast<uint32_t>(p.velocity.x), std::bit_cast<uint32_t>(dx / n))
                << std::hexfloat << p.velocity.x << " want " << dx / n;
            EXPECT_EQ(std::bit_cast<uint32_t>(p.velocity.y), std::bit_cast<uint32_t>(dy / n))
                << std::hexfloat << p.velocity.y << " want " << dy / n;
        }
    }
}

// Catapult damage reads the Square slot (index 0) of damage_mult and weapon_damage and scales by
// 0.6: 36 at level 0, 39 at level 1, 54 with multiplier 1.5; multiplier 1.1 gives 39.6 and the
// fraction is dropped to 39.
TEST(FireCatapultProjectiles, DamageUsesTheSquareSlotTimesSixTenths) {
    const struct { float mult; uint32_t level; int32_t want; } cases[] = {
        {1.0f, 0, 36}, {1.0f, 1, 39}, {1.5f, 0, 54}, {1.1f, 0, 39},
    };
    for (const auto& c : cases) {
        Arena a;
        a.buffs[0].damage_mult[0] = c.mult;
        a.bonuses[0].weapon_damage[0] = c.level;
        const std::size_t k = a.add_unit(UnitType::Catapult, 0, {500.0f, 500.0f});
        a.units[k].attack_ground = Position{600.0f, 500.0f};
        fire_units(a);
        ASSERT_EQ(a.projectiles.size(), 5u);
        EXPECT_EQ(a.projectiles[0].damage, c.want) << "mult " << c.mult << " level " << c.level;
    }
}

// An ArrowTower volley is three full-speed arrows: the middle one starts on the tower, the outer
// ones 3.5 to either side across the aim, here (500, 496.5) and (500, 503.5) for an enemy due
// east. Flight ticks are ceil(100 / 6.6675) = 15 plus the arrow's index, so they land one tick
// apart. The cooldown is set to 24 and counted down in the same call, leaving 23.
TEST(FireArrowTowerProjectiles, ThreeArrowsOneTickApart) {
    Arena a;
    a.add_building(BuildingKind::ArrowTower, 0, {500.0f, 500.0f}, 800);
    a.add_unit(UnitType::Square, 1, {600.0f, 500.0f});
    fire_towers(a);
    ASSERT_EQ(a.projectiles.size(), 3u);
    const struct { Position start; uint32_t ticks; } want[] = {
        {{500.0f, 496.5f}, 15}, {{500.0f, 500.0f}, 16}, {{500.0f, 503.5f}, 17},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(::testing::Message() << "arrow " << i);
        const Projectile& p = a.projectiles[i];
        EXPECT_EQ(p.pos, want[i].start);
        EXPECT_EQ(p.prev_pos, want[i].start);
        EXPECT_EQ(p.ticks_left, want[i].ticks);
        EXPECT_EQ(p.velocity, (Position{6.6675f, 0.0f}));
        EXPECT_EQ(p.damage, 15);
        EXPECT_EQ(p.building_mult, 1.0f);
        EXPECT_EQ(p.arc_height, 30.0f);
        EXPECT_EQ(p.shooter, std::optional<PlayerId>(0));
        EXPECT_FALSE(p.splash || p.ground_impact || p.shell);
    }
    EXPECT_EQ(a.buildings[0].attack_cooldown, 23u);
}

// An oblique volley bit for bit: u = D / max(|D|, 1), starts at S +- 3.5 (u.y, -u.x).
TEST(FireArrowTowerProjectiles, ObliqueArrowsBitForBit) {
    // Tower ballistics is not the Circle quadratic: the lead time is max(|E − S|, 1) / speed from
    // the present distance, and the aim is E plus the last step times that. Directions divide by
    // max(|D|, 1), and flight ticks are capped at 32 rather than 18.
    const struct { Position enemy; Position enemy_prev; bool ballistics; } cases[] = {
        {{587.3f, 421.9f}, {587.3f, 421.9f}, false},
        {{431.1f, 612.7f}, {432.4f, 611.2f}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "enemy " << c.enemy.x << "," << c.enemy.y);
        Arena a;
        a.buffs[0].ballistics = c.ballistics;
        const Position s{500.0f, 500.0f};
        a.add_building(BuildingKind::ArrowTower, 0, s, 800);
        const std::size_t e = a.add_unit(UnitType::Square, 1, c.enemy);
        a.units[e].prev_pos = c.enemy_prev;
        fire_towers(a);
        ASSERT_EQ(a.projectiles.size(), 3u);
        Position aim = c.enemy;
        if (c.ballistics) {
            const float ex = c.enemy.x - s.x;
            const float ey = c.enemy.y - s.y;
            const float t = std::max(std::sqrt(ex * ex + ey * ey), 1.0f) / 6.6675f;
            aim = {c.enemy.x + (c.enemy.x - c.enemy_prev.x) * t,
                   c.enemy.y + (c.enemy.y - c.enemy_prev.y) * t};
        }
        const float dx = aim.x - s.x;
        const float dy = aim.y - s.y;
        const float d = std::max(std::sqrt(dx * dx + dy * dy), 1.0f);
        const float ux = dx / d;
        const float uy = dy / d;
        const float side_x = 3.5f * uy;
        const float side_y = 3.5f * -ux;
        // The side offset is 3.5 × (u.y, −u.x); the first arrow starts at S plus it, the third at
        // S minus it.
        const Position starts[3] = {{s.x + side_x, s.y + side_y}, s, {s.x - side_x, s.y - side_y}};
        const auto bits = [](float v) { return std::bit_cast<uint32_t>(v); };
        for (std::size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(::testing::Message() << "arrow " << i);
            const Projectile& p = a.projectiles[i];
            EXPECT_EQ(bits(p.pos.x), bits(starts[i].x)) << std::hexfloat << p.pos.x;
            EXPECT_EQ(bits(p.pos.y), bits(starts[i].y)) << std::hexfloat << p.pos.y;
            EXPECT_EQ(bits(p.velocity.x), bits(ux * 6.6675f)) << std::hexfloat << p.velocity.x;
            EXPECT_EQ(bits(p.velocity.y), bits(uy * 6.6675f)) << std::hexfloat << p.velocity.y;
            EXPECT_EQ(p.ticks_left, flight_ticks_for(d, 32) + static_cast<uint32_t>(i));
        }
    }
}

// Towers fire at ticks 0, 24 and 48 within 60 ticks; 180 is inclusive and 180.02 is out of range;
// a tower at 0 hp and a building that is not a tower never fire.
TEST(FireArrowTowerProjectiles, WhoFiresAndWhen) {
    const struct {
        const char* name;
        BuildingKind kind;
        int32_t hp;
        float enemy_distance;
        std::vector<uint32_t> want_volleys;
    } cases[] = {
        {"every 24 ticks", BuildingKind::ArrowTower, 800, 100.0f, {0, 24, 48}},
        {"range 180 inclusive", BuildingKind::ArrowTower, 800, 180.0f, {0, 24, 48}},
        {"beyond 180", BuildingKind::ArrowTower, 800, 180.02f, {}},
        {"destroyed tower", BuildingKind::ArrowTower, 0, 100.0f, {}},
        {"not a tower", BuildingKind::Hematite, 800, 100.0f, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Arena a;
        a.add_building(c.kind, 0, {500.0f, 500.0f}, c.hp);
        a.add_unit(UnitType::Square, 1, {500.0f, 500.0f + c.enemy_distance});
        std::vector<uint32_t> volleys;
        for (uint32_t tick = 0; tick < 60; ++tick) {
            // A volley shows up as growth of the projectile list, which is never flown here.
            const std::size_t before = a.projectiles.size();
            fire_towers(a);
            if (a.projectiles.size() != before) volleys.push_back(tick);
        }
        EXPECT_EQ(volleys, c.want_volleys);
    }
}

TEST(FireArrowTowerProjectiles, BallisticsAimsAhead) {
    Arena a;
    a.buffs[0].ballistics = true;
    a.add_building(BuildingKind::ArrowTower, 0, {500.0f, 500.0f}, 800);
    const std::size_t e = a.add_unit(UnitType::Square, 1, {600.0f, 500.0f});
    a.units[e].prev_pos = {600.0f, 498.0f};
    // Only the middle arrow is checked for direction: it starts on the tower, so its angle is the
    // aim's angle.
    fire_towers(a);
    ASSERT_EQ(a.projectiles.size(), 3u);
    // t = 100 / 6.6675 = 14.998; aim (600, 529.996).
    const Position v = a.projectiles[1].velocity;
    EXPECT_NEAR(std::atan2(v.y, v.x), std::atan2(29.996250f, 100.0f), 1e-5f);
    EXPECT_EQ(a.projectiles[1].ticks_left, 17u);  // ceil(104.40 / 6.6675) = 16, +1
}

// A projectile about to land at `at` next step.
Projectile landing_at(Position at, PlayerId shooter, int32_t damage) {
    // Places the projectile one unit short of `at`, moving (1, 0) with ticks_left 1, so the next
    // update_projectiles step ends exactly on `at` and resolves the landing there. Tests then set
    // the flag and damage fields to make shells, splash shots or star shots.
    Projectile p;
    p.pos = {at.x - 1.0f, at.y};
    p.prev_pos = p.pos;
    p.velocity = {1.0f, 0.0f};
    p.damage = damage;
    p.ticks_left = 1;
    p.flight_ticks = 5;
    p.owner = shooter;
    p.shooter = shooter;
    return p;
}

TEST(UpdateProjectiles, ShellHitsEverythingAroundButOwnBuildingsAndStars) {
    const struct { const char* name; bool high_shooter; bool high_landing; int32_t unit; int32_t building; } cases[] = {
        {"flat", false, false, 36, 108},
        {"from high ground", true, false, 45, 135},
        {"onto high ground", false, true, 27, 81},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Arena a;
        const Position at{610.0f, 510.0f};
        if (c.high_landing) a.set_terrain(at, Terrain::HighGround);
        Projectile p = landing_at(at, 0, 36);
        p.building_mult = 3.0f;
        p.splash_radius = 35.0f;
        p.splash = p.ground_impact = p.shell = true;
        p.from_high_ground = c.high_shooter;
        a.projectiles.push_back(p);
        const std::size_t own = a.add_unit(UnitType::Catapult, 0, {620.0f, 510.0f});
        const std::size_t enemy_edge = a.add_unit(UnitType::Square, 1, {610.0f, 545.0f});
        const std::size_t enemy_out = a.add_unit(UnitType::Square, 1, {610.0f, 545.1f});
        const std::size_t own_building = a.add_building(BuildingKind::Squarracks, 0, {600.0f, 510.0f});
        const std::size_t enemy_building = a.add_building(BuildingKind::Circhery, 1, {630.0f, 510.0f});
        const std::size_t star = a.add_star(StarTier::Weak, {610.0f, 510.0f});
        fly(a);
        EXPECT_TRUE(a.projectiles.empty());
        EXPECT_EQ(1000 - a.units[own].hp, c.unit);
        EXPECT_EQ(1000 - a.units[enemy_edge].hp, c.unit);
        EXPECT_EQ(a.units[enemy_out].hp, 1000);
        EXPECT_EQ(a.buildings[own_building].hp, 1500);
        EXPECT_EQ(1500 - a.buildings[enemy_building].hp, c.building);
        EXPECT_EQ(a.stars[star].hp, 5000);
    }
}

TEST(UpdateProjectiles, ShotHitsNearestEnemyUnitElseFirstBuildingElseStar) {
    enum Kind { None, Unit0, Unit1, Building0, Building1, Star0 };
    const struct {
        const char* name;
        bool with_units;
        bool with_buildings;
        Kind want;
        int32_t want_damage;
    } cases[] = {
        {"nearest enemy unit", true, true, Unit1, 12},
        {"first building the grid yields, not the nearest", false, true, Building1, 2},
        {"a star when nothing else", false, false, Star0, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Arena a;
        const Position at{600.0f, 500.0f};
        Projectile p = landing_at(at, 0, 12);
        p.building_mult = 0.2f;
        a.projectiles.push_back(p);
        a.add_unit(UnitType::Square, 0, at);  // own units are passed over
        if (c.with_units) {
            a.add_unit(UnitType::Square, 1, {606.0f, 500.0f});   // Unit0 at 6
            a.add_unit(UnitType::Square, 1, {600.0f, 505.0f});   // Unit1 at 5
            a.add_unit(UnitType::Square, 1, {600.0f, 507.01f});  // beyond 7
        }
        if (c.with_buildings) {
            a.add_building(BuildingKind::Hematite, 1, {610.0f, 500.0f});  // nearer, column 3
            a.add_building(BuildingKind::Hematite, 1, {575.0f, 500.0f});  // first yielded, column 2
        }
        a.add_star(StarTier::Weak, {600.0f, 462.0f}, 300);
        fly(a);
        int32_t units_hit = 0;
        for (std::size_t i = 0; i < a.units.size(); ++i) {
            const int32_t loss = 1000 - a.units[i].hp;
            if (loss == 0) continue;
            ++units_hit;
            // Unit index 2 is the one 5 away; index 0 is the own unit, which must never lose hp.
            EXPECT_EQ(c.want, i == 2 ? Unit1 : Unit0);
            EXPECT_EQ(loss, c.want_damage);
        }
        int32_t buildings_hit = 0;
        for (std::size_t b = 0; b < a.buildings.size(); ++b) {
            const int32_t loss = 1500 - a.buildings[b].hp;
            if (loss == 0) continue;
            ++buildings_hit;
            EXPECT_EQ(c.want, b == 1 ? Building1 : Building0);
            EXPECT_EQ(loss, c.want_damage);
        }
        EXPECT_EQ(units_hit, c.want == Unit0 || c.want == Unit1 ? 1 : 0);
        EXPECT_EQ(buildings_hit, c.want == Building0 || c.want == Building1 ? 1 : 0);
        EXPECT_EQ(300 - a.stars[0].hp, c.want == Star0 ? 12 : 0);
        EXPECT_EQ(a.stars[0].aggro, c.want == Star0 ? std::optional<PlayerId>(0) : std::nullopt);
    }
}

// Direct hits on units scale with height: 12 becomes 15 from high ground onto flat and 9 from flat
// onto high ground. Splash hits other enemy units within splash_radius (exactly 25 counts) for
// half, 6, with no height factor; the shooter's own seat 2 takes nothing.
TEST(UpdateProjectiles, ShotHeightFactorAndSplash) {
    const struct {
        const char* name;
        bool from_high;
        bool target_high;
        bool splash;
        int32_t want_direct;
        int32_t want_splash;
    } cases[] = {
        {"flat", false, false, false, 12, 0},
        {"high onto flat", true, false, false, 15, 0},
        {"flat onto high", false, true, false, 9, 0},
        {"splash", false, false, true, 12, 6},
        {"splash has no height factor", true, false, true, 15, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Arena a;
        const Position at{600.0f, 500.0f};
        Projectile p = landing_at(at, 2, 12);
        p.from_high_ground = c.from_high;
        p.splash = c.splash;
        p.splash_radius = c.splash ? 25.0f : 0.0f;
        a.projectiles.push_back(p);
        const std::size_t direct = a.add_unit(UnitType::Square, 1, {603.0f, 500.0f});
        if (c.target_high) a.set_terrain(a.units[direct].pos, Terrain::HighGround);
        const std::size_t splashed = a.add_unit(UnitType::Square, 4, {600.0f, 525.0f});
        // Just beyond the 25 radius, so it must stay untouched.
        const std::size_t outside = a.add_unit(UnitType::Square, 4, {600.0f, 475.0f - 0.01f});
        const std::size_t own = a.add_unit(UnitType::Square, 2, {590.0f, 500.0f});
        fly(a);
        EXPECT_EQ(1000 - a.units[direct].hp, c.want_direct);
        EXPECT_EQ(1000 - a.units[splashed].hp, c.want_splash);
        EXPECT_EQ(a.units[outside].hp, 1000);
        EXPECT_EQ(a.units[own].hp, 1000);
    }
}

// A shot with no shooter is a star's shot: it hits the nearest unit whatever its seat (seat 0, the
// owner, takes the full 30) and every other seat within splash_radius for half, 15; radius 0 falls
// back to STAR_SHOT_SPLASH, so 25 is still hit and 25.5 is not, while radius 40 reaches 39.
// Buildings and stars are spared, and from_high_ground adds nothing.
TEST(UpdateProjectiles, StarShotHurtsEverySeatAndNothingElse) {
    const struct { float splash_radius; float splashed_at; bool splashed; } cases[] = {
        {25.0f, 25.0f, true}, {25.0f, 25.5f, false}, {0.0f, 25.0f, true}, {40.0f, 39.0f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "radius " << c.splash_radius << " at " << c.splashed_at);
        Arena a;
        const Position at{600.0f, 500.0f};
        Projectile p = landing_at(at, 0, 30);
        // Clearing shooter marks a star's shot while owner stays 0.
        p.shooter.reset();
        p.splash = true;
        p.splash_radius = c.splash_radius;
        p.from_high_ground = true;  // no height factor on star shots
        a.projectiles.push_back(p);
        const std::size_t nearest = a.add_unit(UnitType::Square, 0, {604.0f, 500.0f});
        const std::size_t other = a.add_unit(UnitType::Square, 1, {600.0f, 500.0f + c.splashed_at});
        const std::size_t second = a.add_unit(UnitType::Square, 3, {600.0f, 506.0f});
        a.add_building(BuildingKind::Hematite, 1, at);
        a.add_star(StarTier::Weak, at, 300);
        fly(a);
        EXPECT_EQ(1000 - a.units[nearest].hp, 30);
        EXPECT_EQ(1000 - a.units[second].hp, 15);
        EXPECT_EQ(1000 - a.units[other].hp, c.splashed ? 15 : 0);
        EXPECT_EQ(a.buildings[0].hp, 1500);
        EXPECT_EQ(a.stars[0].hp, 300);
    }
}

// Each step moves every projectile by its velocity, keeps the old position in prev_pos and
// decrements ticks_left; one whose count runs out lands and is removed. Survivors keep their
// order: `far` stays ahead of `later` after `lands` is dropped between them.
TEST(UpdateProjectiles, FlightStepsAndOrderOfTheRest) {
    Arena a;
    Projectile far = landing_at({900.0f, 900.0f}, 0, 12);
    far.ticks_left = 3;
    Projectile lands = landing_at({300.0f, 300.0f}, 0, 12);
    Projectile later = landing_at({1200.0f, 900.0f}, 1, 12);
    later.ticks_left = 2;
    a.projectiles = {far, lands, later};
    fly(a);
    ASSERT_EQ(a.projectiles.size(), 2u);
    EXPECT_EQ(a.projectiles[0].pos, (Position{900.0f, 900.0f}));
    EXPECT_EQ(a.projectiles[0].prev_pos, (Position{899.0f, 900.0f}));
    EXPECT_EQ(a.projectiles[0].ticks_left, 2u);
    EXPECT_EQ(a.projectiles[1].ticks_left, 1u);
    // On the second step `later` lands, leaving `far` at (901, 900) with one tick to go.
    fly(a);
    ASSERT_EQ(a.projectiles.size(), 1u);
    EXPECT_EQ(a.projectiles[0].ticks_left, 1u);
    EXPECT_EQ(a.projectiles[0].pos, (Position{901.0f, 900.0f}));
}

// Damage from all shots landing in one step is summed per target before armour: three shots of 12
// on a unit whose seat has armour 5 in slot 0 cost 36 − 5 = 31, not 3 × (12 − 5) = 21, and the
// step's tick becomes last_damage_tick.
TEST(UpdateProjectiles, DamageIsSummedBeforeArmour) {
    Arena a;
    a.buffs[1].armor[0] = 5;
    for (int i = 0; i < 3; ++i) a.projectiles.push_back(landing_at({600.0f, 500.0f}, 0, 12));
    a.add_unit(UnitType::Square, 1, {600.0f, 500.0f});
    fly(a);
    EXPECT_EQ(a.units[0].hp, 1000 - (36 - 5));
    EXPECT_EQ(a.units[0].last_damage_tick, FLIGHT_TICK);
}

}  // namespace
}  // namespace quill
