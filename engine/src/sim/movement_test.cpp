// Movement phase: preamble, target tracking, flow fields, hold positions and the step itself.
#include "sim/movement.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "core/bits_test_fixture.h"
#include "sim/game.h"
#include "sim/movement_fixtures.h"
#include "world/pathfinding.h"

namespace quill {
namespace {

using fixtures::building;
using fixtures::make_state;
using fixtures::NO_UPGRADES;
using fixtures::star;
using fixtures::unit;

using test::bits;

// Compares the raw bit patterns rather than float values, so a result must match to the last bit:
// 0.0 and -0.0 differ here, and any rounding drift fails. On a mismatch, hexfloat prints both
// values exactly, in the same notation some expected values below are written in.
void expect_pos(Position got, Position want) {
    EXPECT_EQ(bits(got.x), bits(want.x)) << std::hexfloat << got.x << " want " << want.x;
    EXPECT_EQ(bits(got.y), bits(want.y)) << std::hexfloat << got.y << " want " << want.y;
}

// Takes the unit by value and returns the changed copy, so it can wrap unit() inside an
// initializer list. attack_moving only marks the order kind; the walk itself is move_target.
Unit with_target(Unit u, Position target, bool attack_moving) {
    u.move_target = target;
    u.attack_moving = attack_moving;
    return u;
}

// Defensive units do not acquire targets on their own, as the stance case of
// OnlyIdleAttackStanceUnitsAcquire shows. Tests use this for bystanders and enemies, so that only
// the unit under test changes its orders.
Unit defensive(Unit u) {
    u.stance = UnitStance::Defensive;
    return u;
}

// ---------------------------------------------------------------- preamble

TEST(MovementPreamble, KeepsPreviousPositionAndCountsDownFlash) {
    // Unit 0's flash of 2 must come down by exactly one. Unit 1's flash of 0 must stay 0 and not
    // wrap below zero. prev_pos of unit 0 starts at (0, 0) so that copying pos into it can be
    // seen.
    GameState s = make_state({unit(UnitType::Square, {37, 41}), unit(UnitType::Circle, {80, 90})});
    s.units[0].attack_flash = 2;
    s.units[0].prev_pos = {0, 0};
    s.units[1].attack_flash = 0;
    movement_preamble(s);
    expect_pos(s.units[0].prev_pos, {37, 41});
    expect_pos(s.units[1].prev_pos, {80, 90});
    EXPECT_EQ(s.units[0].attack_flash, 1u);
    EXPECT_EQ(s.units[1].attack_flash, 0u);
}

// Each case builds a fresh map and state. Mountain cell (5, 5) spans 100..120 on both axes, so
// (110, 110) lies inside it and goes to the centre of the cell above. A Hematite at (100, 100)
// covers (105, 105), whose nearest open centre is (110, 130), the centre of cell (5, 6). In every
// case prev_pos keeps the spot before the rescue, so the preamble records prev_pos before it moves
// the unit.
TEST(MovementPreamble, RescuesUnitsFromBlockedCells) {
    const struct {
        const char* name;
        Position at;
        bool mountain_5_5;
        bool building_at_100;
        Position want;
    } cases[] = {
        {"flat ground stays", {37, 41}, false, false, {37, 41}},
        {"mountain goes to the cell above", {110, 110}, true, false, {110, 90}},
        {"left of the map goes to the first inside cell", {-30, 50}, false, false, {10, 50}},
        {"building footprint goes to the nearest open centre", {105, 105}, false, true, {110, 130}},
    };
    // The left-of-map case keeps y = 50 and moves x to 10, the centre of column 0. Only the axis
    // that lies outside the map changes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameMap map = fixtures::flat_map();
        if (c.mountain_5_5) fixtures::set_terrain(map, 5, 5, Terrain::Mountain);
        std::vector<Building> buildings;
        if (c.building_at_100) buildings.push_back(building(BuildingKind::Hematite, {100, 100}, 1));
        GameState s = make_state({unit(UnitType::Square, c.at)}, buildings, {}, map);
        movement_preamble(s);
        expect_pos(s.units[0].pos, c.want);
        expect_pos(s.units[0].prev_pos, c.at);
    }
}

// ---------------------------------------------------------------- target tracking

TEST(TargetTracking, ChaseFollowsTargetsAndWalksBackWhenTheyAreGone) {
    // Units 0..4 are seat 0 and unit 5 is seat 1, all defensive, so none acquires a target by
    // itself. Each of the first three chases a different kind of target: a unit, a building and a
    // star. Units 3 and 4 point at ids that match no entity: one has an engage_origin to return
    // to, and one has none.
    GameState s = make_state(
        {defensive(unit(UnitType::Square, {50, 50})), defensive(unit(UnitType::Square, {60, 50})),
         defensive(unit(UnitType::Square, {70, 50})), defensive(unit(UnitType::Square, {80, 50})),
         defensive(unit(UnitType::Square, {90, 50})), defensive(unit(UnitType::Square, {300, 310}, 1))},
        {building(BuildingKind::Squarracks, {300, 100}, 1)}, {star({200, 250})});
    // make_state numbers buildings first, then stars, then units: the building is 1, the star 2
    // and the units 3..8. This is why 999 and 998 match nothing.
    const uint32_t building_id = s.buildings[0].id;
    const uint32_t star_id = s.stars[0].id;
    const uint32_t enemy_id = s.units[5].id;
    s.units[0].attack_target = enemy_id;
    s.units[1].attack_target = building_id;
    s.units[2].attack_target = star_id;
    s.units[3].attack_target = 999;  // gone
    s.units[3].engage_origin = Position{5, 6};
    s.units[3].attack_moving = true;
    s.units[3].move_target = Position{1, 1};
    s.units[4].attack_target = 998;  // gone, no origin
    s.units[4].attack_moving = true;
    s.units[4].move_target = Position{1, 1};

    track_targets(s);

    // A live target, whatever its kind, turns into a walk to where it stands now.
    expect_pos(*s.units[0].move_target, {300, 310});
    expect_pos(*s.units[1].move_target, {300, 100});
    expect_pos(*s.units[2].move_target, {200, 250});
    EXPECT_EQ(s.units[0].attack_target, enemy_id);
    // A lost target with an origin clears attack_target, attack_moving and engage_origin, and
    // walks the unit back to the origin (5, 6). The attack-move's old destination (1, 1) is
    // dropped.
    EXPECT_FALSE(s.units[3].attack_target);
    EXPECT_FALSE(s.units[3].attack_moving);
    expect_pos(*s.units[3].move_target, {5, 6});
    EXPECT_FALSE(s.units[3].engage_origin);
    // Without an origin, the walk is dropped entirely, so the unit stands.
    EXPECT_FALSE(s.units[4].attack_target);
    EXPECT_FALSE(s.units[4].move_target);
}

// Acquisition serves only units whose list index has the tick's parity. Tick 0 and tick 2 serve
// index 0, and ticks 1 and 7 serve index 1. Both seat-0 units have the seat-1 enemy 50 away, well
// inside a square's 120, so only parity decides who acquires.
TEST(TargetTracking, AcquisitionServesOneListParityPerTick) {
    const struct {
        uint32_t tick;
        bool first_acquires;
        bool second_acquires;
    } cases[] = {{0, true, false}, {1, false, true}, {2, true, false}, {7, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tick);
        GameState s = make_state({unit(UnitType::Square, {100, 100}), unit(UnitType::Square, {100, 110}),
                                  defensive(unit(UnitType::Square, {150, 100}, 1))});
        // Only tick_count changes between cases. The state is rebuilt each time, so an earlier
        // case's acquisition cannot carry over.
        s.tick_count = c.tick;
        track_targets(s);
        EXPECT_EQ(s.units[0].attack_target.has_value(), c.first_acquires);
        EXPECT_EQ(s.units[1].attack_target.has_value(), c.second_acquires);
    }
}

// The seeker is always list index 0 at (100, 100), so want counts from 1 for the others. Reach is
// inclusive: a square acquires at exactly 120 but not at 121, and a circle reaches 200. On a tie,
// the first enemy in the grid's cell order wins, not the first in the list. Buildings and stars
// are never acquired, even when they are nearer than any unit.
TEST(TargetTracking, AcquiresTheNearestEnemyUnitFirstFoundOnTies) {
    struct Other {
        Position at;
        PlayerId owner;
    };
    const struct {
        const char* name;
        UnitType seeker;
        std::vector<Other> others;  // units after the seeker, in list order
        std::vector<Position> enemy_buildings;
        std::vector<Position> stars;
        std::optional<size_t> want;  // list index of the acquired unit
    } cases[] = {
        // (50, 100) comes first in the list, but row 2 of the grid is searched before row 5.
        {"tie goes to the grid's order", UnitType::Square, {{{50, 100}, 1}, {{100, 50}, 1}}, {}, {}, 2},
        {"nearer wins", UnitType::Square, {{{180, 100}, 1}, {{140, 100}, 1}}, {}, {}, 2},
        {"own units are not enemies", UnitType::Square, {{{105, 100}, 0}, {{200, 100}, 1}}, {}, {}, 2},
        {"square reaches exactly 120", UnitType::Square, {{{220, 100}, 1}}, {}, {}, 1},
        {"square stops short of 121", UnitType::Square, {{{221, 100}, 1}}, {}, {}, std::nullopt},
        {"circle reaches exactly 200", UnitType::Circle, {{{300, 100}, 1}}, {}, {}, 1},
        {"buildings and stars are not acquired", UnitType::Triangle, {}, {{130, 100}}, {{110, 100}},
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Unit> units{unit(c.seeker, {100, 100})};
        for (const Other& o : c.others) units.push_back(defensive(unit(UnitType::Square, o.at, o.owner)));
        std::vector<Building> buildings;
        for (Position p : c.enemy_buildings) buildings.push_back(building(BuildingKind::Triables, p, 1));
        std::vector<Star> stars;
        for (Position p : c.stars) stars.push_back(star(p));
        GameState s = make_state(units, buildings, stars);
        track_targets(s);
        const Unit& u = s.units[0];
        // With no acquisition, new_targets must stay empty as well, so the list records nothing
        // more than actual acquisitions.
        if (!c.want) {
            EXPECT_FALSE(u.attack_target);
            EXPECT_TRUE(s.new_targets.empty());
            continue;
        }
        // new_targets holds (unit index, target id) pairs, one per acquisition this tick. Its
        // first member is the seeker's list index, not its id.
        ASSERT_TRUE(u.attack_target);
        EXPECT_EQ(*u.attack_target, s.units[*c.want].id);
        ASSERT_EQ(s.new_targets.size(), 1u);
        EXPECT_EQ(s.new_targets[0].first, 0u);
    }
}

// Among the shown cases, a unit acquires only when it has the Attack stance and either has no walk
// or is attack-moving back toward an engage_origin. A plain walk, a fresh attack-move, a patrol
// with an origin, and attack_moving without a walk all block acquisition.
TEST(TargetTracking, OnlyIdleAttackStanceUnitsAcquire) {
    const struct {
        const char* name;
        std::function<void(Unit&)> order;
        bool acquires;
    } cases[] = {
        {"idle", [](Unit&) {}, true},
        {"defensive stance", [](Unit& u) { u.stance = UnitStance::Defensive; }, false},
        {"walking", [](Unit& u) { u.move_target = Position{300, 300}; }, false},
        {"attack-moving",
         [](Unit& u) {
             u.move_target = Position{300, 300};
             u.attack_moving = true;
         },
         false},
        {"attack-moving back from a chase",
         [](Unit& u) {
             u.move_target = Position{300, 300};
             u.attack_moving = true;
             u.engage_origin = Position{10, 10};
         },
         true},
        {"patrolling",
         [](Unit& u) {
             u.patrol_point = Position{10, 10};
             u.engage_origin = Position{10, 10};
         },
         false},
        {"attack order without a walk", [](Unit& u) { u.attack_moving = true; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameState s = make_state(
            {unit(UnitType::Square, {100, 100}), defensive(unit(UnitType::Square, {150, 100}, 1))});
        c.order(s.units[0]);
        // The walk is captured before the call, to show that acquisition leaves move_target as it
        // was. The chase on the next tick is what steers the unit to its new target.
        const std::optional<Position> walk = s.units[0].move_target;
        track_targets(s);
        const Unit& u = s.units[0];
        EXPECT_EQ(u.attack_target.has_value(), c.acquires);
        if (!c.acquires) continue;
        EXPECT_EQ(*u.attack_target, s.units[1].id);
        // Acquiring records where the unit stood as engage_origin and sets attack_moving. This is
        // the state that the chase and walk-back in ChaseFollowsTargetsAndWalksBackWhenTheyAreGone
        // rely on.
        expect_pos(*u.engage_origin, {100, 100});
        EXPECT_TRUE(u.attack_moving);
        EXPECT_EQ(u.move_target, walk);  // the chase of the next tick moves it
    }
}

// The seeker at (200, 200) attack-moves toward (390, 390) and looks for goals within 100,
// inclusive. Enemy units are checked first. A building replaces the unit only when it is strictly
// nearer: 90 beats 95, but equal distances keep the unit. Buildings are compared in list order, so
// of two equal buildings the list's first stays.
TEST(TargetTracking, LookAheadHeadsForTheNearestEnemyUnitsBeforeBuildings) {
    const struct {
        const char* name;
        std::vector<Position> enemy_units;
        std::vector<Position> enemy_buildings;  // list order
        std::vector<Position> stars;
        std::optional<Position> want;
    } cases[] = {
        {"building at 90 beats unit at 95", {{295, 200}}, {{290, 200}}, {}, Position{290, 200}},
        {"equal distance goes to the unit", {{200, 290}}, {{290, 200}}, {}, Position{200, 290}},
        {"unit at exactly 100", {{300, 200}}, {}, {}, Position{300, 200}},
        {"unit at 101 is out of sight", {{301, 200}}, {}, {}, std::nullopt},
        {"stars are not goals", {}, {}, {{250, 200}}, std::nullopt},
        // (140, 200) lies in a later grid row than (200, 140) but first in the list.
        {"equal buildings go to the list's first", {}, {{140, 200}, {200, 140}}, {}, Position{140, 200}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Unit> units{with_target(unit(UnitType::Square, {200, 200}), {390, 390}, true)};
        for (Position p : c.enemy_units) units.push_back(defensive(unit(UnitType::Square, p, 1)));
        std::vector<Building> buildings;
        for (Position p : c.enemy_buildings) buildings.push_back(building(BuildingKind::Squarracks, p, 1));
        std::vector<Star> stars;
        for (Position p : c.stars) stars.push_back(star(p));
        GameState s = make_state(units, buildings, stars);
        track_targets(s);
        // unit_goals is resized to the unit count on every call, whatever size it had before.
        ASSERT_EQ(s.unit_goals.size(), s.units.size());
        EXPECT_EQ(s.unit_goals[0], c.want);
    }
}

// Unit 0 walks without attack-moving, unit 1 attack-moves, and unit 2 is an idle enemy 50 from
// unit 0 but about 180 from unit 1. The four stale entries give unit_goals one entry more than
// there are units.
TEST(TargetTracking, LookAheadOnlyForAttackMovesAndKeepsTheOtherHalf) {
    GameState s = make_state({with_target(unit(UnitType::Square, {200, 200}), {390, 390}, false),
                              with_target(unit(UnitType::Square, {100, 100}), {390, 390}, true),
                              defensive(unit(UnitType::Square, {250, 200}, 1))});
    // Stale entries from an earlier tick, one more than there are units now.
    s.unit_goals = {Position{1, 1}, Position{2, 2}, Position{3, 3}, Position{4, 4}};
    s.tick_count = 4;
    track_targets(s);
    // Tick 4 serves the even indices. Index 0 is reset because it is not attack-moving, and index
    // 2 because it is idle. Index 1 keeps its stale (2, 2), and the fourth entry is cut off by the
    // resize.
    ASSERT_EQ(s.unit_goals.size(), 3u);
    EXPECT_EQ(s.unit_goals[0], std::nullopt);             // walking, not attack-moving
    EXPECT_EQ(s.unit_goals[1], (Position{2, 2}));         // odd index waits for an odd tick
    EXPECT_EQ(s.unit_goals[2], std::nullopt);             // idle

    s.tick_count = 5;
    track_targets(s);
    // On tick 5, index 1 is served. Its nearest enemy at (250, 200) is sqrt(150^2 + 100^2), about
    // 180, away, beyond 100, so its goal is cleared.
    EXPECT_EQ(s.unit_goals[0], std::nullopt);
    EXPECT_EQ(s.unit_goals[1], std::nullopt);  // nothing within 100 of (100, 100)
}

// ---------------------------------------------------------------- flow fields

// One unit per entry, each walking to the centre of the given cell.
std::vector<Unit> walkers_to(const std::vector<GoalCell>& cells) {
    // Every walker starts at (10, 10), inside cell (0, 0), so only the target cell differs between
    // units. A cell maps to its centre, for example (3, 4) to (70, 90).
    std::vector<Unit> units;
    for (const GoalCell& c : cells) {
        const Position centre{(static_cast<float>(c.first) + 0.5f) * 20.0f,
                              (static_cast<float>(c.second) + 0.5f) * 20.0f};
        units.push_back(with_target(unit(UnitType::Square, {10, 10}), centre, false));
    }
    return units;
}

// The cells are (k % 20, k / 20 + 2 * (k % 7)) for k = 0..24, so k = 19 is (19, 10) and k = 20 is
// (0, 13). All 25 cells are distinct and fit on the 20 x 20 map. Cell k is wanted by k + 1 units,
// 325 units in all. The six most wanted are k = 19..24, with 20 to 25 units each.
TEST(FlowFields, ComputesSixFieldsMostWantedFirst) {
    // Goal cell (k, k % 7) is wanted by k + 1 units, for 25 cells.
    std::vector<GoalCell> wanted;
    for (int32_t k = 0; k < 25; ++k)
        for (int32_t n = 0; n <= k; ++n) wanted.push_back({k % 20, k / 20 + 2 * (k % 7)});
    GameState s = make_state(walkers_to(wanted), {}, {}, fixtures::flat_map(400));
    update_flow_fields(s);

    EXPECT_EQ(s.flow_fields_computed, 6u);
    ASSERT_EQ(s.flow_field_cache.size(), 6u);
    for (int32_t k = 19; k < 25; ++k) {
        const GoalCell cell{k % 20, k / 20 + 2 * (k % 7)};
        EXPECT_TRUE(s.flow_field_cache.count(cell)) << k;
    }
    // goal_cell_counts lists cells by falling count, so entry i has 25 - i units. goal_cells holds
    // the same 25 cells in ascending (column, row) order.
    ASSERT_EQ(s.goal_cell_counts.size(), 25u);
    for (size_t i = 0; i < 25; ++i) EXPECT_EQ(s.goal_cell_counts[i].count, 25u - i);
    ASSERT_EQ(s.goal_cells.size(), 25u);
    EXPECT_TRUE(std::is_sorted(s.goal_cells.begin(), s.goal_cells.end()));

    // The next tick computes the next six.
    update_flow_fields(s);
    // The six fields already cached are not built again, so the second tick takes the next six by
    // count, k = 13..18, and the cache reaches 12.
    EXPECT_EQ(s.flow_fields_computed, 6u);
    EXPECT_EQ(s.flow_field_cache.size(), 12u);
}

// Eight cells with one unit each tie on count. The first six in ascending (column, row) order get
// fields, and (7, 7) and (9, 0), the last two, wait for a later tick.
TEST(FlowFields, EqualCountsComputeInCellOrder) {
    // Listed out of order; (2, 9) precedes (3, 1) because columns compare first.
    GameState s = make_state(walkers_to({{7, 7}, {3, 1}, {2, 9}, {9, 0}, {5, 5}, {0, 4}, {3, 0}, {6, 6}}));
    update_flow_fields(s);
    EXPECT_EQ(s.flow_fields_computed, 6u);
    for (const GoalCell& c : {GoalCell{0, 4}, GoalCell{2, 9}, GoalCell{3, 0}, GoalCell{3, 1},
                             GoalCell{5, 5}, GoalCell{6, 6}})
        EXPECT_TRUE(s.flow_field_cache.count(c)) << c.first << "," << c.second;
    EXPECT_FALSE(s.flow_field_cache.count({7, 7}));
    EXPECT_FALSE(s.flow_field_cache.count({9, 0}));
}

// Unit 0 walks to (100, 100), in cell (5, 5) under a Hematite. Unit 1 walks to (250, 250), in cell
// (12, 12), which is made a Mountain.
TEST(FlowFields, BlockedGoalsUseTheNearestOpenCell) {
    GameMap map = fixtures::flat_map();
    fixtures::set_terrain(map, 12, 12, Terrain::Mountain);
    GameState s = make_state({with_target(unit(UnitType::Square, {10, 10}), {100, 100}, false),
                              with_target(unit(UnitType::Square, {10, 10}), {250, 250}, false)},
                             {building(BuildingKind::Hematite, {100, 100}, 1)}, {}, map);
    update_flow_fields(s);
    // (5, 5) is under the building: up (5, 4) is blocked too, down (5, 6) is open.
    // (12, 12) is a Mountain: up (12, 11) is open.
    EXPECT_EQ(s.goal_cells, (std::vector<GoalCell>{{5, 6}, {12, 11}}));
    EXPECT_TRUE(s.flow_field_cache.count({5, 6}));
    EXPECT_TRUE(s.flow_field_cache.count({12, 11}));
}

// The cache holds old_fields entries, counting (3, 4). The filler keys (1000 + k, 0) lie far
// outside the 20-column map, so no unit wants them. At 299 or 300 the cache stays as it is and (6,
// 7) is added, giving 300 and 301. Above 300, everything but this tick's cached goal (3, 4) goes,
// and (6, 7) is then added, giving 2.
TEST(FlowFields, CacheIsTrimmedOnlyAbove300Fields) {
    const struct {
        size_t old_fields;
        size_t want_size;
    } cases[] = {{299, 300}, {300, 301}, {301, 2}, {350, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.old_fields);
        GameState s = make_state(walkers_to({{3, 4}, {6, 7}}));
        // One of this tick's goals is already cached: it survives and is not recomputed.
        s.flow_field_cache[{3, 4}] = FlowField{};
        for (size_t k = 1; k < c.old_fields; ++k)
            s.flow_field_cache[{1000 + static_cast<int32_t>(k), 0}] = FlowField{};
        update_flow_fields(s);
        // Only (6, 7) is computed, because (3, 4) is already cached. Its empty dirs at the end
        // show that it was neither rebuilt nor replaced.
        EXPECT_EQ(s.flow_fields_computed, 1u);
        EXPECT_EQ(s.flow_field_cache.size(), c.want_size);
        ASSERT_TRUE(s.flow_field_cache.count({3, 4}));
        EXPECT_TRUE(s.flow_field_cache.at({3, 4}).dirs.empty());
    }
}

// ---------------------------------------------------------------- hold positions

TEST(HoldPositions, HoldWhenAnEnemyIsInWeaponReach) {
    enum class Other { EnemyUnit, OwnUnit, EnemyBuilding, OwnBuilding, Star };
    const struct {
        const char* name;
        UnitType type;
        Other other;
        float dist;  // along +x from the unit
        bool want;
    } cases[] = {
        {"square, unit at 13", UnitType::Square, Other::EnemyUnit, 13.0f, true},
        {"square, unit at 13.5", UnitType::Square, Other::EnemyUnit, 13.5f, false},
        {"square, own unit at 5", UnitType::Square, Other::OwnUnit, 5.0f, false},
        {"square, building at 33", UnitType::Square, Other::EnemyBuilding, 33.0f, true},
        {"square, building at 33.5", UnitType::Square, Other::EnemyBuilding, 33.5f, false},
        {"square, own building at 20", UnitType::Square, Other::OwnBuilding, 20.0f, false},
        {"square, star at 44", UnitType::Square, Other::Star, 44.0f, true},
        {"square, star at 44.5", UnitType::Square, Other::Star, 44.5f, false},
        {"triangle, unit at 13", UnitType::Triangle, Other::EnemyUnit, 13.0f, true},
        {"triangle, building at 34", UnitType::Triangle, Other::EnemyBuilding, 34.0f, false},
        {"circle, unit at 105", UnitType::Circle, Other::EnemyUnit, 105.0f, true},
        {"circle, unit at 105.5", UnitType::Circle, Other::EnemyUnit, 105.5f, false},
        {"circle, building at 105", UnitType::Circle, Other::EnemyBuilding, 105.0f, true},
        {"circle, building at 105.5", UnitType::Circle, Other::EnemyBuilding, 105.5f, false},
        {"circle, star at 105", UnitType::Circle, Other::Star, 105.0f, true},
        {"catapult, unit at 49", UnitType::Catapult, Other::EnemyUnit, 49.0f, false},
        {"catapult, unit at 50", UnitType::Catapult, Other::EnemyUnit, 50.0f, true},
        {"catapult, unit at 160", UnitType::Catapult, Other::EnemyUnit, 160.0f, true},
        {"catapult, unit at 160.5", UnitType::Catapult, Other::EnemyUnit, 160.5f, false},
        {"catapult, building at 100", UnitType::Catapult, Other::EnemyBuilding, 100.0f, false},
        {"catapult, star at 100", UnitType::Catapult, Other::Star, 100.0f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The other entity stands dist along +x from the unit, so the distance is exactly dist.
        // The unit attack-moves toward (10, 10), which is what makes it eligible to hold.
        const Position at{200.0f + c.dist, 200.0f};
        std::vector<Unit> units{with_target(unit(c.type, {200, 200}), {10, 10}, true)};
        std::vector<Building> buildings;
        std::vector<Star> stars;
        switch (c.other) {
            case Other::EnemyUnit: units.push_back(defensive(unit(UnitType::Square, at, 1))); break;
            case Other::OwnUnit: units.push_back(defensive(unit(UnitType::Square, at, 0))); break;
            case Other::EnemyBuilding: buildings.push_back(building(BuildingKind::Circhery, at, 1)); break;
            case Other::OwnBuilding: buildings.push_back(building(BuildingKind::Circhery, at, 0)); break;
            case Other::Star: stars.push_back(star(at)); break;
        }
        GameState s = make_state(units, buildings, stars);
        compute_hold_positions(s);
        ASSERT_EQ(s.in_range_flags.size(), s.units.size());
        EXPECT_EQ(s.in_range_flags[0], c.want ? 1 : 0);

        // Without an attack order nothing holds.
        s.units[0].attack_moving = false;
        compute_hold_positions(s);
        EXPECT_EQ(s.in_range_flags[0], 0);
    }
}

// The catapult at (200, 200) has enemy units 40 away at (240, 200) and 100 away at (200, 300), an
// own unit 100 away, an enemy building 100 away and a star 100 away. An attack_ground spot decides
// by its own distance alone. At 40 the catapult does not hold, although the enemy at 100 lies in
// its 50..160 band, and with a close target the ground still wins. An attack_target is looked up
// among enemy units and buildings only, so a star, an own unit or an unknown id does not hold.
TEST(HoldPositions, CatapultOrdersUseTheirOwnTarget) {
    enum class Target { None, EnemyUnitAt40, EnemyUnitAt100, OwnUnitAt100, BuildingAt100, StarAt100, Missing };
    const struct {
        const char* name;
        std::optional<float> ground_dist;
        Target target;
        bool want;
    } cases[] = {
        {"ground at 40", 40.0f, Target::None, false},
        {"ground at 50", 50.0f, Target::None, true},
        {"ground at 160", 160.0f, Target::None, true},
        {"ground at 160.5", 160.5f, Target::None, false},
        {"ground at 100 beats a close target", 100.0f, Target::EnemyUnitAt40, true},
        {"target unit at 100", std::nullopt, Target::EnemyUnitAt100, true},
        {"target unit at 40", std::nullopt, Target::EnemyUnitAt40, false},
        {"own unit is no target", std::nullopt, Target::OwnUnitAt100, false},
        {"target building at 100", std::nullopt, Target::BuildingAt100, true},
        {"stars are not looked up", std::nullopt, Target::StarAt100, false},
        {"target gone", std::nullopt, Target::Missing, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameState s = make_state({unit(UnitType::Catapult, {200, 200}),
                                  defensive(unit(UnitType::Square, {240, 200}, 1)),
                                  defensive(unit(UnitType::Square, {200, 300}, 1)),
                                  defensive(unit(UnitType::Square, {100, 200}, 0))},
                                 {building(BuildingKind::Triables, {200, 100}, 1)}, {star({300, 200})});
        Unit& cat = s.units[0];
        cat.attack_moving = true;
        // The ground spot lies dist to the left, at x = 200 - dist, where nothing stands, so only
        // its distance can count.
        if (c.ground_dist) cat.attack_ground = Position{200.0f - *c.ground_dist, 200.0f};
        switch (c.target) {
            case Target::None: break;
            case Target::EnemyUnitAt40: cat.attack_target = s.units[1].id; break;
            case Target::EnemyUnitAt100: cat.attack_target = s.units[2].id; break;
            case Target::OwnUnitAt100: cat.attack_target = s.units[3].id; break;
            case Target::BuildingAt100: cat.attack_target = s.buildings[0].id; break;
            case Target::StarAt100: cat.attack_target = s.stars[0].id; break;
            case Target::Missing: cat.attack_target = 777; break;
        }
        compute_hold_positions(s);
        EXPECT_EQ(s.in_range_flags[0], c.want ? 1 : 0);
    }
}

// ---------------------------------------------------------------- apply movement

TEST(ApplyMovement, SpeedFromTypeBuffsUpgradesAndRamp) {
    // One straight step from (30, 30) toward (45, 30): x = 30 + (15 * speed) / 15.
    const struct {
        const char* name;
        UnitType type;
        float speed_mult;
        uint32_t move_speed_level;
        bool ramp;
        float want_x;
    } cases[] = {
        {"square", UnitType::Square, 1.0f, 0, false, 31.5f},
        {"circle", UnitType::Circle, 1.0f, 0, false, 31.875f},
        {"triangle", UnitType::Triangle, 1.0f, 0, false, 33.125f},
        {"catapult", UnitType::Catapult, 1.0f, 0, false, 30.75f},
        {"triangle on a ramp", UnitType::Triangle, 1.0f, 0, true, 32.03125f},
        {"square level 1", UnitType::Square, 1.0f, 1, false, 0x1.f9eb86p+4f},
        {"square x1.25 level 2", UnitType::Square, 1.25f, 2, false, 0x1.016666p+5f},
        {"circle x1.1 level 1", UnitType::Circle, 1.1f, 1, false, 0x1.01d1ecp+5f},
        {"catapult level 3 on a ramp, square slot", UnitType::Catapult, 1.0f, 3, true, 0x1.e9ac08p+4f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameMap map = fixtures::flat_map();
        if (c.ramp) fixtures::set_terrain(map, 1, 1, Terrain::Ramp);
        // The unit belongs to seat 1, so only seat 1's entries in player_buffs and upgrades apply.
        // Both tables are indexed by buff_slot of the type.
        GameState s = make_state({with_target(unit(c.type, {30, 30}, 1), {45, 30}, false)}, {}, {}, map);
        const size_t slot = buff_slot(c.type);
        s.player_buffs[1].speed_mult[slot] = c.speed_mult;
        std::array<UpgradeBonuses, MAX_PLAYERS> upgrades{};
        upgrades[1].move_speed[slot] = c.move_speed_level;
        run_movement_phase(s, upgrades);
        expect_pos(s.units[0].pos, {c.want_x, 30.0f});
    }
}

// Each case changes a plain walker heading 15 to the right, then runs the whole phase once.
TEST(ApplyMovement, WhoStandsStill) {
    const struct {
        const char* name;
        std::function<void(GameState&)> setup;
        bool moves;
    } cases[] = {
        {"free to walk", [](GameState&) {}, true},
        {"no walk", [](GameState& s) { s.units[0].move_target.reset(); }, false},
        {"flash still on after the countdown", [](GameState& s) { s.units[0].attack_flash = 2; }, false},
        {"flash ends in the countdown", [](GameState& s) { s.units[0].attack_flash = 1; }, true},
        {"circle reloading (13)",
         [](GameState& s) {
             s.units[0].unit_type = UnitType::Circle;
             s.units[0].cooldown = 13;
         },
         false},
        {"circle nearly reloaded (12)",
         [](GameState& s) {
             s.units[0].unit_type = UnitType::Circle;
             s.units[0].cooldown = 12;
         },
         true},
        {"square reloading", [](GameState& s) { s.units[0].cooldown = 40; }, true},
        {"holding next to an enemy",
         [](GameState& s) {
             s.units[0].attack_moving = true;
             s.units.push_back(defensive(unit(UnitType::Square, {30, 40}, 1)));
             // The id is set by hand because unit() gives every unit id 0. refresh_grids refiles
             // the grids, since the unit list changed after make_state.
             s.units.back().id = 500;
             fixtures::refresh_grids(s);
         },
         false},
        {"enemy next to a plain walker", [](GameState& s) {
             s.units.push_back(defensive(unit(UnitType::Square, {30, 40}, 1)));
             s.units.back().id = 500;
             fixtures::refresh_grids(s);
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameState s = make_state({with_target(unit(UnitType::Square, {30, 30}), {45, 30}, false)});
        c.setup(s);
        run_movement_phase(s, NO_UPGRADES);
        // Every walk here heads along +x, so any step changes pos.x. A unit that stood still keeps
        // exactly 30.
        EXPECT_EQ(s.units[0].pos.x != 30.0f, c.moves) << s.units[0].pos.x;
    }
}

TEST(ApplyMovement, ArrivalEndsTheWalkOrTurnsThePatrol) {
    // Unit 0 arrives. Unit 1 arrives on a patrol. Unit 2 follows a live target and has it beside
    // it. Unit 3 is still 30 from its target.
    GameState s = make_state({with_target(unit(UnitType::Square, {100, 100}), {100.5f, 100}, true),
                              with_target(unit(UnitType::Square, {200, 200}), {200.5f, 200}, true),
                              with_target(unit(UnitType::Square, {300, 300}), {300.5f, 300}, true),
                              with_target(unit(UnitType::Square, {50, 300}), {80, 300}, false)});
    s.units[1].patrol_point = Position{150, 200};
    s.units[2].attack_target = 12345;  // kept alive below
    // The enemy is pushed after make_state, so its id 12345 and the grid refill are set by hand.
    // It stands 0.5 from unit 2, well inside a square's 13, so unit 2 holds.
    s.units.push_back(defensive(unit(UnitType::Square, {300.5f, 300}, 1)));
    s.units.back().id = 12345;
    s.units[2].move_target = Position{300.5f, 300};
    fixtures::refresh_grids(s);
    std::vector<Unit>& u = s.units;
    u[2].stance = UnitStance::Defensive;
    run_movement_phase(s, NO_UPGRADES);

    // The target is 0.5 away, less than the 1.5 step, so the unit lands exactly on it. Arrival
    // clears both the walk and attack_moving.
    expect_pos(u[0].pos, {100.5f, 100});  // a step within 1 unit lands on the target
    EXPECT_FALSE(u[0].move_target);
    EXPECT_FALSE(u[0].attack_moving);

    // Patrol arrival swaps the two ends: the walk now heads back to the old patrol_point (150,
    // 200), and patrol_point becomes the spot just reached. attack_moving stays set, so the patrol
    // keeps its attack-move.
    expect_pos(u[1].pos, {200.5f, 200});
    expect_pos(*u[1].move_target, {150, 200});
    expect_pos(*u[1].patrol_point, {200.5f, 200});
    EXPECT_TRUE(u[1].attack_moving);

    // Unit 2 does not count as arrived: the chase in track_targets points its walk at the target
    // every tick. Unit 3 moves 1.5 and is still 28.5 from its target.
    EXPECT_TRUE(u[2].move_target);  // a unit with a target keeps following it
    EXPECT_TRUE(u[3].move_target);  // still 28.5 away
}

TEST(ApplyMovement, FacingFollowsTheStep) {
    // Unit 0 steps +x, unit 1 steps -y, and unit 2's target is only 0.005 away.
    GameState s = make_state({with_target(unit(UnitType::Square, {30, 30}), {45, 30}, false),
                              with_target(unit(UnitType::Square, {90, 90}), {90, 75}, false),
                              with_target(unit(UnitType::Square, {150, 150}), {150.005f, 150}, false)});
    s.units[2].facing = 2.0f;
    run_movement_phase(s, NO_UPGRADES);
    // The facing is atan2 of the step's x and its negated y. A step of (1.5, 0) gives atan2(1.5,
    // -0.0), a quarter turn. A step of (0, -1.5) gives atan2(0, 1.5), which is 0. Unit 2's step is
    // too short, so it keeps the facing of 2.
    EXPECT_EQ(bits(s.units[0].facing), bits(std::atan2(1.5f, -0.0f)));  // +x: a quarter turn
    EXPECT_EQ(bits(s.units[1].facing), bits(0.0f));                     // -y: straight up
    EXPECT_EQ(bits(s.units[2].facing), bits(2.0f));                     // too small to turn
}

// The first four steps run by hand, so the state can be changed before apply_movement. The walk to
// (45, 30) is in cell (2, 1), so that field exists.
TEST(ApplyMovement, FallsBackToTheFieldOfTheWalksOwnTarget) {
    GameState s = make_state({with_target(unit(UnitType::Square, {30, 30}), {45, 30}, true)});
    movement_preamble(s);
    track_targets(s);
    update_flow_fields(s);
    compute_hold_positions(s);
    ASSERT_TRUE(s.flow_field_cache.count({2, 1}));
    // A look-ahead goal whose cell has no field yet: the step uses the walk's field but
    // heads for the goal.
    s.unit_goals[0] = Position{30, 45};
    // The copy is taken before the step. Clearing its cache leaves neither field, and that unit
    // does not move at all.
    GameState waiting = s;
    apply_movement(s, NO_UPGRADES);
    expect_pos(s.units[0].pos, {30, 31.5f});

    waiting.flow_field_cache.clear();
    apply_movement(waiting, NO_UPGRADES);
    expect_pos(waiting.units[0].pos, {30, 30});
}

// Neither unit walks, so the wall push is shown to apply to every unit, not only to walkers.
TEST(ApplyMovement, EveryUnitIsPushedOffWallsAfterTheSteps) {
    GameMap map = fixtures::flat_map();
    fixtures::set_terrain(map, 2, 1, Terrain::Mountain);
    // Mountain cell (2, 1) has its centre at (50, 30), 20 from unit 0 at (30, 30). Unit 1 at (300,
    // 300) is far from it.
    GameState s = make_state({unit(UnitType::Square, {30, 30}), unit(UnitType::Square, {300, 300})}, {}, {}, map);
    run_movement_phase(s, NO_UPGRADES);
    // 20 from the Mountain's centre: pushed 0.5 x (30 - 20) / 30 straight away from it.
    expect_pos(s.units[0].pos, {0x1.dd5556p+4f, 30});
    expect_pos(s.units[1].pos, {300, 300});
}

// ---------------------------------------------------------------- whole phase over ticks

TEST(MovementPhase, WalksAroundAMountainWallAndStops) {
    // Column 10 is Mountain in rows 0..14. Rows 15..19 stay open, so the only way from column 7 to
    // column 12 goes around the wall's lower end.
    GameMap map = fixtures::flat_map();
    for (int32_t row = 0; row < 15; ++row) fixtures::set_terrain(map, 10, row, Terrain::Mountain);
    GameState s = make_state({with_target(unit(UnitType::Triangle, {150, 50}), {250, 50}, false)}, {}, {}, map);
    bool arrived = false;
    // Each tick sets tick_count and refills unit_grid before the phase, as the tick would after
    // Commands. At most 400 ticks are run.
    for (uint32_t t = 0; t < 400 && !arrived; ++t) {
        s.tick_count = t;
        s.unit_grid.rebuild(s.units);
        run_movement_phase(s, NO_UPGRADES);
        const GridCell c = cell_of_pos(s.map, s.units[0].pos);
        // The unit's cell is checked after every tick, so it never stands on the Mountain, even
        // for one tick.
        ASSERT_NE(s.map.tiles[static_cast<size_t>(c.row)][static_cast<size_t>(c.col)], Terrain::Mountain) << t;
        arrived = !s.units[0].move_target;
    }
    EXPECT_TRUE(arrived);  // within 1 of the target: the last step may stop short of it
    EXPECT_LT(std::hypot(s.units[0].pos.x - 250.0f, s.units[0].pos.y - 50.0f), 1.0f);
    EXPECT_FALSE(s.units[0].attack_moving);
}

// The idle square at (100, 100) has the defensive enemy 60 away, inside its 120 reach. It is index
// 0, so it acquires on tick 0 and chases on the following ticks.
TEST(MovementPhase, ChaserWalksBackWhenItsTargetDies) {
    GameState s = make_state({unit(UnitType::Square, {100, 100}), defensive(unit(UnitType::Square, {160, 100}, 1))});
    for (uint32_t t = 0; t < 10; ++t) {
        s.tick_count = t;
        s.unit_grid.rebuild(s.units);
        run_movement_phase(s, NO_UPGRADES);
    }
    // After ten ticks it still has the target, has moved past x = 105, and remembers its starting
    // point as engage_origin.
    ASSERT_TRUE(s.units[0].attack_target);
    EXPECT_GT(s.units[0].pos.x, 105.0f);
    expect_pos(*s.units[0].engage_origin, {100, 100});

    // Removing the last unit leaves the attack_target id matching no entity, so the next
    // track_targets walks the unit back to the origin.
    s.units.pop_back();  // the target is gone
    for (uint32_t t = 10; t < 60; ++t) {
        s.tick_count = t;
        s.unit_grid.rebuild(s.units);
        run_movement_phase(s, NO_UPGRADES);
    }
    EXPECT_FALSE(s.units[0].attack_target);
    EXPECT_FALSE(s.units[0].move_target);
    EXPECT_FALSE(s.units[0].engage_origin);
    // The final step lands exactly on the origin, because a step within 1 of the target lands on
    // it. Arrival then clears the walk and the origin, and with no enemy left nothing is acquired
    // again.
    expect_pos(s.units[0].pos, {100, 100});
}

// ---------------------------------------------------------------- against a plain walk

// The searches written as plainly as possible: the grid query in its order, lists in order.
std::optional<size_t> plain_nearest_enemy(const GameState& s, const Unit& u, float r, float r_sq,
                                          float& best_d2) {
    // Keeps the first enemy that is strictly nearer than best_d2 and within r_sq, taking
    // candidates in query_radius order. Ties therefore go to the grid's order. best_d2 is read and
    // written, so a caller can carry the bound into a later pass over buildings.
    std::optional<size_t> best;
    for (const size_t j : s.unit_grid.query_radius(u.pos.x, u.pos.y, r)) {
        if (s.units[j].owner == u.owner) continue;
        const float dx = s.units[j].pos.x - u.pos.x, dy = s.units[j].pos.y - u.pos.y;
        const float d2 = dx * dx + dy * dy;
        if (d2 <= r_sq && d2 < best_d2) {
            best_d2 = d2;
            best = j;
        }
    }
    return best;
}

std::optional<Position> plain_lookahead(const GameState& s, const Unit& u) {
    float best_d2 = std::numeric_limits<float>::infinity();
    std::optional<Position> goal;
    // Units are searched first, within 100 (10000 squared). A building then wins only when it is
    // strictly nearer than the best unit, so an equal distance keeps the unit.
    if (const auto j = plain_nearest_enemy(s, u, 100.0f, 10000.0f, best_d2)) goal = s.units[*j].pos;
    for (const Building& b : s.buildings) {
        if (b.owner == u.owner) continue;
        const float dx = b.pos.x - u.pos.x, dy = b.pos.y - u.pos.y;
        const float d2 = dx * dx + dy * dy;
        if (d2 <= 10000.0f && d2 < best_d2) {
            best_d2 = d2;
            goal = b.pos;
        }
    }
    return goal;
}

// Returns on the first enemy whose squared distance lies in [lo_sq, hi_sq]. A lo_sq above zero
// gives the catapult's 50 minimum.
bool plain_enemy_unit_between(const GameState& s, const Unit& u, float r, float lo_sq, float hi_sq) {
    for (const size_t j : s.unit_grid.query_radius(u.pos.x, u.pos.y, r)) {
        if (s.units[j].owner == u.owner) continue;
        const float dx = s.units[j].pos.x - u.pos.x, dy = s.units[j].pos.y - u.pos.y;
        const float d2 = dx * dx + dy * dy;
        if (d2 >= lo_sq && d2 <= hi_sq) return true;
    }
    return false;
}

// Buildings count only when they belong to another seat. Stars count whatever their owner field
// holds.
bool plain_building_or_star_within(const GameState& s, const Unit& u, float building_sq, float star_sq) {
    for (const Building& b : s.buildings) {
        const float dx = b.pos.x - u.pos.x, dy = b.pos.y - u.pos.y;
        if (b.owner != u.owner && dx * dx + dy * dy <= building_sq) return true;
    }
    for (const Star& st : s.stars) {
        const float dx = st.pos.x - u.pos.x, dy = st.pos.y - u.pos.y;
        if (dx * dx + dy * dy <= star_sq) return true;
    }
    return false;
}

// The squared reaches are 11025 = 105^2 for a circle and 2500..25600 = 50^2..160^2 for a catapult.
// For other types they are 169 = 13^2 for enemy units, 1089 = 33^2 for buildings and 1936 = 44^2
// for stars. A catapult with a target looks it up among units first and then buildings, of another
// seat. Stars are never looked up, and a missing target does not hold. attack_ground is only part
// of the entry check, since the battlefield sets it on no unit.
bool plain_holds(const GameState& s, const Unit& u) {
    if (!u.attack_moving && !u.attack_target && !u.attack_ground) return false;
    switch (u.unit_type) {
        case UnitType::Circle:
            return plain_enemy_unit_between(s, u, 105.0f, 0.0f, 11025.0f) ||
                   plain_building_or_star_within(s, u, 11025.0f, 11025.0f);
        case UnitType::Catapult: {
            if (!u.attack_target) return plain_enemy_unit_between(s, u, 160.0f, 2500.0f, 25600.0f);
            std::optional<Position> at;
            for (const Unit& t : s.units)
                if (!at && t.id == *u.attack_target && t.owner != u.owner) at = t.pos;
            for (const Building& b : s.buildings)
                if (!at && b.id == *u.attack_target && b.owner != u.owner) at = b.pos;
            if (!at) return false;
            const float dx = at->x - u.pos.x, dy = at->y - u.pos.y;
            return dx * dx + dy * dy >= 2500.0f && dx * dx + dy * dy <= 25600.0f;
        }
        default:
            return plain_enemy_unit_between(s, u, 13.0f, 0.0f, 169.0f) ||
                   plain_building_or_star_within(s, u, 1089.0f, 1936.0f);
    }
}

// Three seats mixed over a small field: idle units acquire, attack-movers look ahead. Some
// enemies stand at equal distances from a unit in cells the grid yields in another order.
GameState battlefield(uint32_t seed, bool rescued) {
    // A linear congruential step that draws from the bits above the lowest eight, so each seed
    // always yields the same battlefield.
    uint32_t x = seed;
    const auto next = [&x](uint32_t n) {
        x = x * 1664525u + 1013904223u;
        return (x >> 8) % n;
    };
    std::vector<Unit> units;
    // 500 units in the 60..540 square of a 600 map, with random type, seat 0..2 and half of them
    // attack-moving to (300, 300). Every 25th unit, 20 in all, also gets two defensive enemies, so
    // there are 540 units.
    for (int k = 0; k < 500; ++k) {
        const Position p{60.0f + static_cast<float>(next(48000)) / 100.0f,
                         60.0f + static_cast<float>(next(48000)) / 100.0f};
        Unit u = unit(static_cast<UnitType>(next(4)), p, static_cast<PlayerId>(next(3)));
        if (next(2) == 0) u = with_target(u, {300, 300}, true);
        units.push_back(u);
        // Both enemies stand d away, with d between 5 and 94: one to the right, one below. Equal
        // distances in different grid cells test that ties follow the grid's order.
        if (k % 25 == 0) {  // two enemies of this unit at the same distance, one right, one below
            const float d = 5.0f + static_cast<float>(next(90));
            const auto foe = static_cast<PlayerId>((u.owner + 1) % 3);
            units.push_back(defensive(unit(UnitType::Square, {p.x + d, p.y}, foe)));
            units.push_back(defensive(unit(UnitType::Square, {p.x, p.y + d}, foe)));
        }
    }
    std::vector<Building> buildings;
    // Six arrow towers at random spots, owned by seats 0, 1, 2 in turn.
    for (int k = 0; k < 6; ++k)
        buildings.push_back(building(BuildingKind::ArrowTower,
                                     {80.0f + static_cast<float>(next(440)), 80.0f + static_cast<float>(next(440))},
                                     static_cast<PlayerId>(k % 3)));
    GameState s = make_state(units, buildings, {star({300, 300})}, fixtures::flat_map(600));
    // These units are moved after make_state refilled the grids, so they stay filed under their
    // old cells. The searches must still agree with a plain walk of query_radius over the same
    // stale grid.
    if (rescued) {  // moved after the grid was filled, as the rescue does: filed in the old cell
        s.units[3].pos.x += 45.0f;
        s.units[10].pos.y -= 70.0f;
    }
    return s;
}

TEST(TargetTracking, SearchesMatchAPlainWalkOfTheGridQuery) {
    for (const bool rescued : {false, true}) {
        for (const uint32_t seed : {1u, 2u, 3u, 4u}) {
            for (const uint32_t tick : {0u, 1u}) {
                SCOPED_TRACE(::testing::Message() << "seed " << seed << " tick " << tick << " rescued " << rescued);
                GameState s = battlefield(seed, rescued);
                s.tick_count = tick;
                std::vector<std::pair<size_t, uint32_t>> want_targets;
                // Only the tick's parity is served, and only Attack-stance units without a walk. A
                // fresh battlefield has no engage_origin, so the chase-return case never arises.
                // Reach is 200 for a circle and 120 otherwise, inclusive.
                for (size_t i = tick % 2; i < s.units.size(); i += 2) {
                    const Unit& u = s.units[i];
                    if (u.stance != UnitStance::Attack || u.move_target) continue;
                    const float r = u.unit_type == UnitType::Circle ? 200.0f : 120.0f;
                    float best_d2 = std::numeric_limits<float>::infinity();
                    if (const auto j = plain_nearest_enemy(s, u, r, r * r, best_d2))
                        want_targets.emplace_back(i, s.units[*j].id);
                }
                std::vector<std::optional<Position>> want_goals(s.units.size());
                // Every unit with a walk here is attack-moving, so each served walker gets a
                // look-ahead goal or none.
                for (size_t i = tick % 2; i < s.units.size(); i += 2)
                    if (s.units[i].move_target) want_goals[i] = plain_lookahead(s, s.units[i]);

                track_targets(s);
                EXPECT_EQ(s.new_targets, want_targets);
                // These minimum counts make sure that acquisitions, goals and holds actually
                // occur, so the comparisons cannot pass on empty results.
                EXPECT_GT(want_targets.size(), 20u);
                size_t goals = 0;
                for (size_t i = tick % 2; i < s.units.size(); i += 2) {
                    EXPECT_EQ(s.unit_goals[i], want_goals[i]) << i;
                    goals += want_goals[i] ? 1 : 0;
                }
                EXPECT_GT(goals, 20u);

                // On what track_targets prepared, as the tick runs it.
                compute_hold_positions(s, true);
                size_t holding = 0;
                for (size_t i = 0; i < s.units.size(); ++i) {
                    EXPECT_EQ(s.in_range_flags[i] != 0, plain_holds(s, s.units[i])) << i;
                    // in_range_flags entries are 0 or 1, so summing them counts the holding units.
                    holding += s.in_range_flags[i];
                }
                EXPECT_GT(holding, 20u);
            }
        }
    }
}

}  // namespace
}  // namespace quill
