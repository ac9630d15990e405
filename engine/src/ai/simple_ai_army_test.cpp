/*
 * Table-driven tests for the simple AI's army steps: recruiting by distance and preferred type,
 * kite positions, retreating wounded units, keeping, targeting and ordering squads, home defence,
 * forming attack and raid squads, and rallying idle units. Each case builds a two-seat GameState
 * with the fixture helpers and calls begin_call for seat 0 with a fog grid and an AiState. It then
 * runs one step and checks the AiCall's emitted commands (through texts), its computed fields, or
 * the AiState's squads and taken flags. The home-defence test runs upkeep_squads before
 * defend_home so the threat count is already in the call. Positions are compared exactly, so the
 * order of float operations is part of what is checked.
 */
#include "ai/simple_ai_army.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/ai_test_fixture.h"

namespace quill {
namespace {

using namespace ai_test;

// Keeps units and the pointers into them together; returning an Own moves or elides the vector, so
// the pointers stay valid, but growing units afterwards would leave them dangling.
struct Own {
    std::vector<Unit> units;
    std::vector<const Unit*> ptrs;
};

// Builds seat-0 units with ids 1, 2, ... in list order, each with 100 hp. The pointers are filled
// only after every push, so no reallocation can move a unit they point at.
Own own_at(std::initializer_list<std::pair<UnitType, Position>> list) {
    Own o;
    uint32_t id = 1;
    for (const auto& [t, p] : list) o.units.push_back(make_unit(id++, t, 0, p, 100, 0.0f));
    for (const Unit& u : o.units) o.ptrs.push_back(&u);
    return o;
}

// The units lie 30, 10, 20 and 10 from the origin. Indices 1 and 3 tie at 10 and come out in own
// order, then index 2 at 20 and index 0 at 30. Results and taken flags are list indices, not the
// ids own_at assigns.
TEST(AiRecruit, NearestFreeUnitsWithTiesInOwnOrder) {
    const struct {
        const char* name;
        std::vector<uint8_t> taken;
        size_t n;
        std::vector<uint32_t> want;
    } cases[] = {
        {"two nearest, equal distances in own order", {0, 0, 0, 0}, 2, {1, 3}},
        {"taken units are skipped", {0, 1, 0, 0}, 2, {3, 2}},
        {"more wanted than free: all free", {0, 1, 0, 0}, 10, {3, 2, 0}},
        {"none wanted", {0, 0, 0, 0}, 0, {}},
        {"one wanted: the first of equals", {0, 0, 0, 0}, 1, {1}},
        {"nothing free", {1, 1, 1, 1}, 3, {}},
    };
    const Own own = own_at({{UnitType::Square, {30.0f, 0.0f}},
                            {UnitType::Square, {0.0f, 10.0f}},
                            {UnitType::Square, {20.0f, 0.0f}},
                            {UnitType::Square, {10.0f, 0.0f}}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy, because recruit_nearest marks the units it picks in taken, and the case's
        // original flags are needed afterwards to check what changed.
        std::vector<uint8_t> taken = c.taken;
        std::vector<std::pair<uint32_t, float>> scratch;
        EXPECT_EQ(recruit_nearest(own.ptrs, taken, c.n, {0.0f, 0.0f}, scratch), c.want);
        // Each flag must end as 1 if it was already set or its index was recruited, and stay 0
        // otherwise, so recruiting neither clears nor over-marks flags.
        for (size_t i = 0; i < taken.size(); ++i) {
            const bool recruited = std::find(c.want.begin(), c.want.end(), i) != c.want.end();
            EXPECT_EQ(taken[i], (c.taken[i] != 0 || recruited) ? 1 : 0) << "flag " << i;
        }
    }
}

// Non-preferred units get 250,000 added to their squared distance, so a Triangle wins while its
// own squared distance stays below that. 499 squared is 249,001 against the Square's 0 + 250,000,
// while 500 squared is exactly 250,000 and ties.
TEST(AiRecruit, PreferredTypeGetsAQuarterMillionHeadStartInF32) {
    const struct {
        const char* name;
        Own own;
        std::vector<uint32_t> want;
    } cases[] = {
        {"a Triangle at 499 beats a Square on the spot",
         own_at({{UnitType::Square, {0.0f, 0.0f}}, {UnitType::Triangle, {499.0f, 0.0f}}}),
         {1, 0}},
        {"at 500 the keys tie: own order",
         own_at({{UnitType::Square, {0.0f, 0.0f}}, {UnitType::Triangle, {500.0f, 0.0f}}}),
         {0, 1}},
        // 0.0025 + 250,000 rounds to 250,000 in f32: a tie, where wider arithmetic would not tie.
        {"the sum is rounded to f32",
         own_at({{UnitType::Square, {0.05f, 0.0f}}, {UnitType::Triangle, {500.0f, 0.0f}}}),
         {0, 1}},
        {"all of the preferred type first",
         own_at({{UnitType::Circle, {10.0f, 0.0f}}, {UnitType::Triangle, {300.0f, 0.0f}},
                 {UnitType::Triangle, {200.0f, 0.0f}}}),
         {2, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> taken(c.own.ptrs.size(), 0);
        std::vector<std::pair<uint32_t, float>> scratch;
        // Five are wanted, more than any case holds, so each result lists every unit in key order.
        // In the last case the Circle's 100 + 250,000 trails the Triangles' 40,000 and 90,000.
        EXPECT_EQ(recruit_type_prefer(c.own.ptrs, taken, 5, {0.0f, 0.0f}, scratch, UnitType::Triangle), c.want);
    }
}

// kite_pos considers only Squares and Triangles within 35, boundary included, and takes the
// nearest, the first in list order among equals. It returns the point 60 away from that enemy
// along the unit direction, or nullopt when there is nobody to run from.
TEST(AiKitePos, StepsSixtyAwayFromTheNearestSquareOrTriangle) {
    const Position p{1000.0f, 1000.0f};
    const struct {
        const char* name;
        std::vector<std::pair<UnitType, Position>> enemies;
        std::optional<Position> want;
    } cases[] = {
        {"nobody near", {}, std::nullopt},
        {"Circles and Catapults are not run from",
         {{UnitType::Circle, {1010.0f, 1000.0f}}, {UnitType::Catapult, {1000.0f, 1010.0f}}},
         std::nullopt},
        {"a Square at 30 east", {{UnitType::Square, {1030.0f, 1000.0f}}}, Position{940.0f, 1000.0f}},
        {"exactly 35 counts", {{UnitType::Triangle, {1000.0f, 1035.0f}}}, Position{1000.0f, 940.0f}},
        {"beyond 35 does not", {{UnitType::Triangle, {1000.0f, 1035.01f}}}, std::nullopt},
        {"equal distances: the first", {{UnitType::Square, {1000.0f, 1020.0f}}, {UnitType::Triangle, {1020.0f, 1000.0f}}},
         Position{1000.0f, 940.0f}},
        {"the nearer wins over list order",
         {{UnitType::Square, {1000.0f, 1020.0f}}, {UnitType::Triangle, {1019.0f, 1000.0f}}},
         Position{940.0f, 1000.0f}},
        {"on the same point the length counts as 1", {{UnitType::Square, {1000.0f, 1000.0f}}}, p},
        {"diagonal, divided then scaled",
         {{UnitType::Square, {1006.0f, 1008.0f}}},
         Position{1000.0f + -6.0f / 10.0f * 60.0f, 1000.0f + -8.0f / 10.0f * 60.0f}},
        {"closer than 1 is pushed less than 60",
         {{UnitType::Square, {1000.5f, 1000.0f}}},
         Position{1000.0f + -0.5f / 1.0f * 60.0f, 1000.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Unit> units;
        // All enemies share id 50 on seat 1, so only their positions, types and list order can
        // decide the result.
        for (const auto& [t, pos] : c.enemies) units.push_back(make_unit(50, t, 1, pos, 100, 0.0f));
        std::vector<const Unit*> ptrs;
        for (const Unit& u : units) ptrs.push_back(&u);
        // The expected points show the method: the offset p minus enemy is divided by its length,
        // raised to at least 1, and then scaled by 60. At 0.5 away the offset -0.5 becomes -30,
        // and on the same point the zero offset leaves p.
        const std::optional<Position> got = kite_pos(ptrs, p);
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (got) {
            // Comparing bit patterns pins the exact operation order, divide then multiply, not
            // just a close value; hexfloat prints a mismatch without rounding.
            EXPECT_EQ(bits(got->x), bits(c.want->x)) << std::hexfloat << got->x;
            EXPECT_EQ(bits(got->y), bits(c.want->y)) << std::hexfloat << got->y;
        }
    }
}

// A Circle at 15 hp retreats and one at 16 does not; a Square at 25 and a Catapult at 50 retreat.
// An enemy, seen or not, must be within 120 inclusive, and the limit ignores an hp_mult of 2. An
// attack-moving unit with an enemy within 120 is marked taken but gets no order, so it keeps
// fighting; if also wounded, it retreats.
TEST(AiRetreat, WoundedUnitsNearAnyEnemyGoHomeAndFightersStay) {
    const struct {
        const char* name;
        UnitType type;
        int32_t hp;
        bool attack_moving;
        float enemy_distance;
        float hp_mult;
        bool want_taken;
        bool want_order;
    } cases[] = {
        {"Circle at 15 hp, unseen enemy at 100", UnitType::Circle, 15, false, 100.0f, 1.0f, true, true},
        {"Circle at 16 hp", UnitType::Circle, 16, false, 100.0f, 1.0f, false, false},
        {"enemy at exactly 120", UnitType::Circle, 15, false, 120.0f, 1.0f, true, true},
        {"enemy at 121", UnitType::Circle, 15, false, 121.0f, 1.0f, false, false},
        {"Square at 25 hp", UnitType::Square, 25, false, 50.0f, 1.0f, true, true},
        {"Catapult at 50 hp", UnitType::Catapult, 50, false, 50.0f, 1.0f, true, true},
        {"ratio uses the unbuffed base hp", UnitType::Square, 25, false, 50.0f, 2.0f, true, true},
        {"Square at 26 hp under an HP item", UnitType::Square, 26, false, 50.0f, 2.0f, false, false},
        {"attack-moving and engaged: kept, no order", UnitType::Square, 100, true, 120.0f, 1.0f, true, false},
        {"attack-moving, enemy beyond 120", UnitType::Square, 100, true, 121.0f, 1.0f, false, false},
        {"wounded and attack-moving: retreats", UnitType::Triangle, 20, true, 10.0f, 1.0f, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameState s = two_seats();
        s.player_buffs[0].hp_mult = {c.hp_mult, c.hp_mult, c.hp_mult};
        const Position at{1200.0f, 1200.0f};
        const uint32_t id = add_unit(s, c.type, 0, at, c.hp);
        unit_by_id(s, id).attack_moving = c.attack_moving;
        // The lone enemy stands straight north at exactly enemy_distance, so the 120 boundary is
        // tested without rounding.
        add_unit(s, UnitType::Circle, 1, {at.x, at.y + c.enemy_distance});
        AiState ai;
        const std::vector<uint8_t> fog = fog_grid(s, 0);  // seen or not makes no difference
        AiCall call = begin_call(s, 0, fog, ai);
        retreat_wounded(call, ai);
        // taken is indexed by position in the seat's own unit list, and this unit is its only
        // entry.
        EXPECT_EQ(ai.taken[0] != 0, c.want_taken);
        std::vector<PlayerCommand> want;
        // A retreat is a plain move to the seat's base, not an attack-move.
        if (c.want_order) want.push_back(move(0, id, BASE0));
        EXPECT_EQ(texts(call.out), texts(want));
    }
}

// A state with an enemy production building far away, so squads may live.
GameState squad_state(uint32_t tick) {
    // A seat-1 Squarracks gives the attack squad the enemy production building it needs to survive
    // upkeep.
    GameState s = two_seats(tick);
    add_building(s, BuildingKind::Squarracks, 1, BASE1);
    return s;
}

// An attack squad disbands on six visible enemies within 400 of home, on fewer than five members,
// when no enemy production building exists, or at an age of 2,404 ticks (2,400 still lives). A
// raid disbands on the same threat or at age 972 (960 lives). A start tick after the current one
// counts as age 0.
TEST(AiSquadUpkeep, DropsDeadDisbandsUnderThreatAndExpires) {
    const struct {
        const char* name;
        uint32_t tick;
        uint32_t squad_size;
        uint32_t attack_started;
        uint32_t raid_started;
        uint32_t enemies_near_home;
        uint8_t fog;
        bool enemy_barracks;
        bool want_attack;
        bool want_raid;
    } cases[] = {
        {"all fine", 1200, 6, 1200, 1200, 0, 1, true, true, true},
        {"five visible enemies within 400 are tolerated", 1200, 6, 1200, 1200, 5, 1, true, true, true},
        {"six disband both", 1200, 6, 1200, 1200, 6, 1, true, false, false},
        {"six unseen do not", 1200, 6, 1200, 1200, 6, 0, true, true, true},
        {"five members live on", 1200, 5, 1200, 1200, 0, 1, true, true, true},
        {"four members disband the attack", 1200, 4, 1200, 1200, 0, 1, true, false, true},
        {"no enemy production building", 1200, 6, 1200, 1200, 0, 1, false, false, true},
        {"attack age 2,400 lives", 3600, 6, 1200, 3600, 0, 1, true, true, true},
        {"attack age 2,404 expires", 3604, 6, 1200, 3604, 0, 1, true, false, true},
        {"raid age 960 lives", 1560, 6, 1560, 600, 0, 1, true, true, true},
        {"raid age 972 expires", 1572, 6, 1572, 600, 0, 1, true, true, false},
        {"a start after the tick counts as age 0", 100, 6, 5000, 5000, 0, 1, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameState s = two_seats(c.tick);
        // The Triables is the production building here; the Hematite at BASE1 is not one, so
        // without the Triables the attack squad disbands.
        if (c.enemy_barracks) add_building(s, BuildingKind::Triables, 1, BASE1);
        add_building(s, BuildingKind::Hematite, 1, BASE1);
        std::vector<uint32_t> members;
        // All members stand together; the raid reuses the first of them, which shows a one-member
        // raid is not held to the five-member minimum.
        for (uint32_t i = 0; i < c.squad_size; ++i) members.push_back(add_unit(s, UnitType::Square, 0, {1200.0f, 1200.0f}));
        add_units(s, c.enemies_near_home, UnitType::Square, 1, {400.0f, 800.0f});  // exactly 400 away
        AiState ai;
        ai.attack_squad = members;
        ai.attack_started = c.attack_started;
        ai.raid_squad = std::vector<uint32_t>{members[0]};
        ai.raid_started = c.raid_started;
        const std::vector<uint8_t> fog = fog_grid(s, c.fog);
        AiCall call = begin_call(s, 0, fog, ai);
        upkeep_squads(call, ai);
        EXPECT_EQ(ai.attack_squad.has_value(), c.want_attack);
        EXPECT_EQ(ai.raid_squad.has_value(), c.want_raid);
        // home_threats counts only visible enemies within 400 of home. Upkeep leaves that count in
        // the call and emits no commands.
        EXPECT_EQ(call.home_threats, c.fog != 0 ? c.enemies_near_home : 0u);
        EXPECT_TRUE(call.out.empty());
    }
}

// Missing ids (999, b + 100) and units that are not the seat's own (the enemy) are dropped;
// everything else keeps its place, duplicates included.
TEST(AiSquadUpkeep, DeadMembersLeaveInOrder) {
    GameState s = squad_state(400);
    const uint32_t a = add_unit(s, UnitType::Square, 0, {1000.0f, 1000.0f});
    const uint32_t b = add_unit(s, UnitType::Square, 0, {1000.0f, 1000.0f});
    const uint32_t enemy = add_unit(s, UnitType::Square, 1, BASE1);
    AiState ai;
    ai.attack_squad = std::vector<uint32_t>{b, 999, a, enemy, b + 100, a, b, a, b};
    ai.attack_started = 400;
    ai.raid_squad = std::vector<uint32_t>{999, b};
    ai.raid_started = 400;
    const std::vector<uint8_t> fog = fog_grid(s, 1);
    AiCall call = begin_call(s, 0, fog, ai);
    upkeep_squads(call, ai);
    ASSERT_TRUE(ai.attack_squad.has_value());
    EXPECT_EQ(*ai.attack_squad, (std::vector<uint32_t>{b, a, a, b, a, b}));
    ASSERT_TRUE(ai.raid_squad.has_value());
    EXPECT_EQ(*ai.raid_squad, std::vector<uint32_t>{b});
}

// The lowest-scoring production building wins. With 12 defenders the near one scores (480 + 500) x
// 0.7 = 686 against the far one's 700; with 13 it scores 714 and loses.
TEST(AiAttackTarget, LowestScoreOfCrowdAndDistance) {
    const struct {
        const char* name;
        uint32_t crowd_at_near;  // visible enemy units within 200 of the nearer building
        uint8_t fog;
        bool buildings;
        bool enemy_units;
        Position want;
    } cases[] = {
        // far: (0 + 1000) x 0.7 = 700; near: (40 n + 500) x 0.7.
        {"12 defenders: the near one", 12, 1, true, true, {400.0f, 900.0f}},
        {"13 defenders: the far one", 13, 1, true, true, {400.0f, 1400.0f}},
        {"unseen defenders do not count", 13, 0, true, true, {400.0f, 900.0f}},
        {"no production building: first visible enemy unit", 0, 1, false, true, {2000.0f, 1900.0f}},
        {"nothing seen: the map centre", 0, 0, false, true, {1250.0f, 1250.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameState s = two_seats();
        add_building(s, BuildingKind::Hematite, 1, {400.0f, 420.0f});  // never a target
        if (c.buildings) {
            add_building(s, BuildingKind::Circhery, 1, {400.0f, 1400.0f});
            add_building(s, BuildingKind::Triables, 1, {400.0f, 900.0f});
        }
        if (c.enemy_units) {
            add_unit(s, UnitType::Circle, 1, {2000.0f, 1900.0f});
            add_unit(s, UnitType::Circle, 1, {1900.0f, 2000.0f});
        }
        add_units(s, c.crowd_at_near, UnitType::Square, 1, {400.0f, 1100.0f});  // 200 from the near one
        AiState ai;
        const std::vector<uint8_t> fog = fog_grid(s, c.fog);
        AiCall call = begin_call(s, 0, fog, ai);
        // With no production building the target falls back to the first visible enemy unit in
        // list order, and with nothing visible to the map centre.
        choose_attack_target(call);
        EXPECT_EQ(call.attack_target, c.want);
    }
}

// Both buildings are 1,000 from the base with no defenders, so the scores tie and the earlier
// Squarracks is kept; a later building must score strictly lower to replace it.
TEST(AiAttackTarget, EqualScoresGoToTheFirstBuilding) {
    GameState s = two_seats();
    add_building(s, BuildingKind::Squarracks, 1, {1400.0f, 400.0f});
    add_building(s, BuildingKind::Triables, 1, {400.0f, 1400.0f});
    AiState ai;
    const std::vector<uint8_t> fog = fog_grid(s, 1);
    AiCall call = begin_call(s, 0, fog, ai);
    choose_attack_target(call);
    EXPECT_EQ(call.attack_target, (Position{1400.0f, 400.0f}));
}

// A member already attack-moving to exactly its destination gets no order; anything else, even one
// ulp off, is ordered again. Circles attack-move to a post 105 short of the target. A Circle with
// an enemy Square close by is moved to its kite point instead, unless its move target already lies
// in the same cell as that point.
TEST(AiSquadOrders, MembersAttackUnlessUnderWayCirclesStandOffOrKite) {
    const Position target{1400.0f, 400.0f};  // 1,000 east of the base: the stand-off is 105 short
    // Written as the code computes it: the target plus the unit vector from target toward the
    // base, scaled by 105, giving 1,295.
    const Position post{1400.0f + -1000.0f / 1000.0f * 105.0f, 400.0f + 0.0f / 1000.0f * 105.0f};
    const struct {
        const char* name;
        UnitType type;
        std::optional<Position> move_target;
        bool attack_moving;
        bool enemy_square_near;
        std::vector<std::string> want;  // filled below with the unit's id
    } cases[] = {
        {"Square already under way", UnitType::Square, target, true, false, {}},
        {"Square heading one ulp off", UnitType::Square, Position{std::nextafter(1400.0f, 0.0f), 400.0f}, true, false,
         {"attack target"}},
        {"Square with the target but not attack-moving", UnitType::Square, target, false, false, {"attack target"}},
        {"idle Square", UnitType::Square, std::nullopt, false, false, {"attack target"}},
        {"Circle goes to the stand-off point", UnitType::Circle, target, true, false, {"attack post"}},
        {"Circle under way to the stand-off point", UnitType::Circle, post, true, false, {}},
        {"pressed Circle kites", UnitType::Circle, std::nullopt, false, true, {"kite"}},
        {"pressed Circle already heading into that cell", UnitType::Circle, Position{1005.0f, 1075.0f}, false, true,
         {}},
        {"Squares do not kite", UnitType::Square, std::nullopt, false, true, {"attack target"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameState s = squad_state(400);
        const uint32_t id = add_unit(s, c.type, 0, {1000.0f, 1000.0f});
        Unit& u = unit_by_id(s, id);
        u.move_target = c.move_target;
        u.attack_moving = c.attack_moving;
        // Four more own units stand apart; they are not members and must stay untaken.
        for (int k = 0; k < 4; ++k) add_unit(s, UnitType::Square, 0, {600.0f, 600.0f});
        if (c.enemy_square_near) add_unit(s, UnitType::Square, 1, {1000.0f, 970.0f});  // kite to (1000, 1060)
        AiState ai;
        ai.attack_squad = std::vector<uint32_t>{id};
        ai.attack_target = target;
        ai.attack_started = 400;
        const std::vector<uint8_t> fog = fog_grid(s, 1);
        AiCall call = begin_call(s, 0, fog, ai);
        order_squads(call, ai);
        std::vector<PlayerCommand> want;
        for (const std::string& w : c.want) {
            if (w == "attack target") want.push_back(attack_move(0, id, target));
            if (w == "attack post") want.push_back(attack_move(0, id, post));
            if (w == "kite") want.push_back(move(0, id, {1000.0f, 1060.0f}));
        }
        EXPECT_EQ(texts(call.out), texts(want));
        // Only the squad member is marked taken, whether or not it got an order.
        EXPECT_EQ(ai.taken[0], 1);
        EXPECT_EQ(taken_count(ai), 1u);
    }
}

// Members are ordered in the seat's own unit order, not the squad's stored order, and taken
// members are skipped. Raiders come after the attack squad and never kite.
TEST(AiSquadOrders, AttackSquadFirstThenRaidersInOwnOrderSkippingTakenUnits) {
    GameState s = squad_state(400);
    const Position target{1400.0f, 400.0f};
    const Position raid{400.0f, 1400.0f};
    const uint32_t r1 = add_unit(s, UnitType::Circle, 0, {900.0f, 900.0f});
    const uint32_t a1 = add_unit(s, UnitType::Square, 0, {900.0f, 900.0f});
    const uint32_t a2 = add_unit(s, UnitType::Triangle, 0, {900.0f, 900.0f});
    const uint32_t a3 = add_unit(s, UnitType::Square, 0, {900.0f, 900.0f});
    add_unit(s, UnitType::Square, 1, {900.0f, 870.0f});  // would make a Circle kite: raiders do not
    AiState ai;
    ai.attack_squad = std::vector<uint32_t>{a3, a2, a1};
    ai.attack_target = target;
    ai.raid_squad = std::vector<uint32_t>{r1};
    ai.raid_target = raid;
    const std::vector<uint8_t> fog = fog_grid(s, 1);
    AiCall call = begin_call(s, 0, fog, ai);
    // Index 2 is a2, the third own unit created; the flag is set only once the call has begun.
    ai.taken[2] = 1;  // a2 was taken by an earlier step
    order_squads(call, ai);
    EXPECT_EQ(texts(call.out),
              texts({attack_move(0, a1, target), attack_move(0, a3, target), attack_move(0, r1, raid)}));
}

// wanted_defenders is 8 plus 0.6 per counted visible enemy, at most 25 and at most own units minus
// 4. Two outer enemies give 9.2, so 9; six own units allow 2 and four allow 0. Near units, nearest
// the base first, attack-move to a threat point when there is one; the rest are recruited from far
// units and join the threat or rally home.
TEST(AiHomeDefence, WantedDefendersMeetTheThreatOrStayHome) {
    const struct {
        const char* name;
        uint32_t near_units;  // within 220 of the base
        uint32_t far_units;   // out at (1000, 1000)
        uint32_t threats;     // visible enemies at (400, 700): 300 from the base
        uint32_t outer;       // visible enemies at (400, 760): 360 away, counted but not a threat point
        uint32_t want_wanted;
        uint32_t want_home_orders;   // near units sent to the threat
        uint32_t want_recruits;
        bool recruits_to_threat;
    } cases[] = {
        {"no threat: 3 stay, 5 recruits rally home", 3, 27, 0, 0, 8, 0, 5, false},
        {"threat: 8 of 12 near units meet it", 12, 0, 1, 0, 8, 8, 0, true},
        {"threat: 0.6 x 10 + 8 = 14", 20, 10, 10, 0, 14, 14, 0, true},
        {"threat: too few near, recruits join", 2, 40, 1, 0, 8, 2, 6, true},
        {"enemies beyond 330 count but give no threat point", 2, 40, 0, 2, 9, 0, 7, false},
        {"own units minus 4", 6, 0, 1, 0, 2, 2, 0, true},
        {"at most 25", 30, 10, 40, 0, 25, 25, 0, true},
        {"four units: nobody defends", 4, 0, 1, 0, 0, 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameState s = squad_state(400);
        std::vector<uint32_t> near, far;
        // Ten per row, 10 apart, with rows stepping down in y from (400, 300), all within 220 of
        // the base.
        for (uint32_t i = 0; i < c.near_units; ++i)
            near.push_back(add_unit(s, UnitType::Square, 0,
                                    {400.0f + static_cast<float>(i % 10) * 10.0f, 300.0f - static_cast<float>(i / 10) * 10.0f}));
        for (uint32_t i = 0; i < c.far_units; ++i)
            far.push_back(add_unit(s, UnitType::Square, 0, {1000.0f + static_cast<float>(i), 1000.0f}));
        add_units(s, c.outer, UnitType::Square, 1, {400.0f, 760.0f});
        add_units(s, c.threats, UnitType::Square, 1, {400.0f, 700.0f});
        AiState ai;
        const std::vector<uint8_t> fog = fog_grid(s, 1);
        AiCall call = begin_call(s, 0, fog, ai);
        // upkeep_squads runs first to fill call.home_threats before defend_home.
        upkeep_squads(call, ai);
        defend_home(call, ai);
        EXPECT_EQ(call.wanted_defenders, c.want_wanted);
        const Position threat{400.0f, 700.0f};
        std::vector<PlayerCommand> want;
        // Near units sorted by distance to the base, stable.
        std::vector<uint32_t> order = near;
        // The expected order keeps creation order among units at equal distance from the base.
        std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
            return dist_sq(unit_by_id(s, a).pos, BASE0) < dist_sq(unit_by_id(s, b).pos, BASE0);
        });
        for (uint32_t k = 0; k < c.want_home_orders; ++k) want.push_back(attack_move(0, order[k], threat));
        for (uint32_t k = 0; k < c.want_recruits; ++k)
            want.push_back(attack_move(0, far[k], c.recruits_to_threat ? threat : BASE0));
        EXPECT_EQ(texts(call.out), texts(want));
        // Each chosen defender is marked taken, so the count is the wanted number unless the seat
        // has fewer units.
        EXPECT_EQ(taken_count(ai), std::min<uint32_t>(c.want_wanted, c.near_units + c.far_units));
    }
}

// Seven free units form no squad. With no enemy unit, all 8 free join. Against 10 enemy units, 20
// free with 16 near home give those 16, 14 near give none, and 30 free all go. Each member gets
// exactly one order.
TEST(AiAttackSquad, FormsFromFreeUnitsBySizeRule) {
    const struct {
        const char* name;
        uint32_t near;   // free units within 250 of the base
        uint32_t far;    // free units beyond it
        uint32_t enemies;
        uint32_t want_size;
    } cases[] = {
        {"7 free: no squad", 7, 0, 0, 0},
        {"8 free and no enemy unit: all 8", 0, 8, 0, 8},
        {"20 free against 10, 16 near home: 16", 16, 4, 10, 16},
        {"20 free against 10, 14 near home: none", 14, 6, 10, 0},
        {"30 free against 10: all 30", 5, 25, 10, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameState s = squad_state(400);
        add_units(s, c.near, UnitType::Square, 0, {450.0f, 450.0f});
        add_units(s, c.far, UnitType::Square, 0, {800.0f, 800.0f});
        add_units(s, c.enemies, UnitType::Square, 1, {2200.0f, 2200.0f});
        AiState ai;
        const std::vector<uint8_t> fog = fog_grid(s, 0);
        AiCall call = begin_call(s, 0, fog, ai);
        // Target and preferred type are set directly on the call. form_attack_squad copies the
        // target into ai.attack_target and records the current tick as attack_started.
        call.attack_target = BASE1;
        call.preferred = UnitType::Square;
        form_attack_squad(call, ai);
        EXPECT_EQ(call.out.size(), c.want_size);
        EXPECT_EQ(ai.attack_squad.has_value(), c.want_size > 0);
        if (ai.attack_squad) {
            EXPECT_EQ(ai.attack_squad->size(), c.want_size);
            EXPECT_EQ(ai.attack_target, BASE1);
            EXPECT_EQ(ai.attack_started, 400u);
        }
    }
}

// Preferred Circles come first, then Squares nearest the target first, which is creation order
// since each Square is 10 farther. Circles go to the post 105 short and Squares to the target, and
// the stored squad keeps that order.
TEST(AiAttackSquad, RecruitsPreferredTypeNearestTheTargetAndCirclesStandOff) {
    GameState s = squad_state(400);
    const Position target{1400.0f, 400.0f};
    const Position post{1400.0f + -1000.0f / 1000.0f * 105.0f, 400.0f};
    std::vector<uint32_t> squares, circles;
    for (int i = 0; i < 6; ++i) squares.push_back(add_unit(s, UnitType::Square, 0, {1300.0f - 10.0f * i, 400.0f}));
    for (int i = 0; i < 3; ++i) circles.push_back(add_unit(s, UnitType::Circle, 0, {1350.0f, 400.0f}));
    AiState ai;
    // The value is overwritten from call.attack_target.
    ai.attack_target = Position{};  // replaced
    const std::vector<uint8_t> fog = fog_grid(s, 0);
    AiCall call = begin_call(s, 0, fog, ai);
    call.attack_target = target;
    call.preferred = UnitType::Circle;
    form_attack_squad(call, ai);
    std::vector<PlayerCommand> want;
    for (const uint32_t id : circles) want.push_back(attack_move(0, id, post));
    for (const uint32_t id : squares) want.push_back(attack_move(0, id, target));
    EXPECT_EQ(texts(call.out), texts(want));
    std::vector<uint32_t> members = circles;
    members.insert(members.end(), squares.begin(), squares.end());
    EXPECT_EQ(ai.attack_squad, std::optional(members));
}

// While a squad is held, nothing is ordered and the stored squad keeps its five ids, although 20
// free units are present.
TEST(AiAttackSquad, AnExistingSquadBlocksANewOne) {
    GameState s = squad_state(400);
    add_units(s, 20, UnitType::Square, 0, {800.0f, 800.0f});
    AiState ai;
    ai.attack_squad = std::vector<uint32_t>{1, 2, 3, 4, 5};
    const std::vector<uint8_t> fog = fog_grid(s, 0);
    AiCall call = begin_call(s, 0, fog, ai);
    form_attack_squad(call, ai);
    EXPECT_TRUE(call.out.empty());
    EXPECT_EQ(ai.attack_squad->size(), 5u);
}

// A raid needs tick 360 or later (356 is too early), at least 30 own units and a visible enemy
// production building. A building 199 from the attack squad's target is skipped; among the rest
// the fewest guards win, then the one nearer the base. The six Triangles are picked while the
// Squares stay.
TEST(AiRaid, SixRaidersOnTheLeastGuardedVisibleBarracks) {
    const Position west{1600.0f, 400.0f};   // 1,200 from the base
    const Position north{400.0f, 1500.0f};  // 1,100 from the base
    const struct {
        const char* name;
        uint32_t tick;
        uint32_t own;
        uint32_t guards_west, guards_north;
        bool squad_at_north;
        uint8_t fog;
        std::optional<Position> want;
    } cases[] = {
        {"fewest guards wins", 400, 30, 1, 2, false, 1, west},
        {"equal guards: nearer the base", 400, 30, 1, 1, false, 1, north},
        {"not near the attack squad's target", 400, 30, 1, 1, true, 1, west},
        {"before tick 360", 356, 30, 0, 0, false, 1, std::nullopt},
        {"fewer than 30 units", 400, 29, 0, 0, false, 1, std::nullopt},
        {"unseen buildings are no candidates", 400, 30, 0, 0, false, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameState s = two_seats(c.tick);
        add_building(s, BuildingKind::Hematite, 1, {300.0f, 1000.0f});  // not a production building
        add_building(s, BuildingKind::Squarracks, 1, west);
        add_building(s, BuildingKind::Circhery, 1, north);
        // Guards stand exactly 200 from their building and still count.
        add_units(s, c.guards_west, UnitType::Circle, 1, {west.x, west.y + 200.0f});
        add_units(s, c.guards_north, UnitType::Circle, 1, {north.x + 200.0f, north.y});
        std::vector<uint32_t> triangles;
        for (uint32_t i = 0; i < 6; ++i) triangles.push_back(add_unit(s, UnitType::Triangle, 0, {1000.0f, 1000.0f}));
        add_units(s, c.own - 6, UnitType::Square, 0, {900.0f, 900.0f});
        AiState ai;
        if (c.squad_at_north) {
            // The id only makes the squad exist; its target lies 199 from the north building.
            ai.attack_squad = std::vector<uint32_t>{1};
            ai.attack_target = Position{north.x, north.y + 199.0f};
        }
        const std::vector<uint8_t> fog = fog_grid(s, c.fog);
        AiCall call = begin_call(s, 0, fog, ai);
        form_raid(call, ai);
        ASSERT_EQ(ai.raid_squad.has_value(), c.want.has_value());
        if (!c.want) {
            EXPECT_TRUE(call.out.empty());
            continue;
        }
        std::vector<PlayerCommand> want;
        for (const uint32_t id : triangles) want.push_back(attack_move(0, id, *c.want));
        EXPECT_EQ(texts(call.out), texts(want));
        EXPECT_EQ(*ai.raid_squad, triangles);
        EXPECT_EQ(ai.raid_target, *c.want);
        EXPECT_EQ(ai.raid_started, c.tick);
    }
}

// Of 30 own units, 9 taken leaves 21 free, enough for a raid; 10 taken leaves 20, too few even
// though the 30-unit total is met.
TEST(AiRaid, NeedsTwentyOneFreeUnits) {
    for (const uint32_t taken : {9u, 10u}) {
        SCOPED_TRACE(::testing::Message() << taken << " of 30 taken");
        GameState s = two_seats(400);
        add_building(s, BuildingKind::Squarracks, 1, {1600.0f, 400.0f});
        add_units(s, 30, UnitType::Square, 0, {900.0f, 900.0f});
        AiState ai;
        const std::vector<uint8_t> fog = fog_grid(s, 1);
        AiCall call = begin_call(s, 0, fog, ai);
        for (uint32_t i = 0; i < taken; ++i) ai.taken[i] = 1;
        form_raid(call, ai);
        EXPECT_EQ(ai.raid_squad.has_value(), taken == 9u);
    }
}

// A unit beyond 250 from home is attack-moved back unless it is already attack-moving to the base.
// A Circle with an enemy Triangle 30 away moves 60 straight away instead, even at home, while a
// pressed Square is only rallied.
TEST(AiIdle, CirclesKiteOthersFarFromHomeWalkBack) {
    const struct {
        const char* name;
        UnitType type;
        Position at;
        std::optional<Position> move_target;
        bool attack_moving;
        bool pressed;  // an enemy Triangle 30 north of it
        // Each case gives its expected command as a function of the id, since ids are known only
        // after add_unit.
        std::optional<PlayerCommand> (*want)(uint32_t id);
    } cases[] = {
        {"home at exactly 250: nothing", UnitType::Square, {650.0f, 400.0f}, std::nullopt, false, false,
         [](uint32_t) { return std::optional<PlayerCommand>(); }},
        {"beyond 250 rallies home", UnitType::Square, {650.5f, 400.0f}, std::nullopt, false, false,
         [](uint32_t id) { return std::optional(attack_move(0, id, BASE0)); }},
        {"already under way home", UnitType::Triangle, {1000.0f, 1000.0f}, BASE0, true, false,
         [](uint32_t) { return std::optional<PlayerCommand>(); }},
        {"pressed Circle kites even at home", UnitType::Circle, {420.0f, 420.0f}, std::nullopt, false, true,
         [](uint32_t id) { return std::optional(move(0, id, {420.0f, 480.0f})); }},
        {"pressed Square does not kite", UnitType::Square, {1000.0f, 1000.0f}, std::nullopt, false, true,
         [](uint32_t id) { return std::optional(attack_move(0, id, BASE0)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameState s = two_seats();
        const uint32_t id = add_unit(s, c.type, 0, c.at);
        unit_by_id(s, id).move_target = c.move_target;
        unit_by_id(s, id).attack_moving = c.attack_moving;
        if (c.pressed) add_unit(s, UnitType::Triangle, 1, {c.at.x, c.at.y - 30.0f});
        AiState ai;
        const std::vector<uint8_t> fog = fog_grid(s, 1);
        AiCall call = begin_call(s, 0, fog, ai);
        rally_idle(call, ai);
        std::vector<PlayerCommand> want;
        if (const std::optional<PlayerCommand> w = c.want(id)) want.push_back(*w);
        EXPECT_EQ(texts(call.out), texts(want));
    }
}

}  // namespace
}  // namespace quill
