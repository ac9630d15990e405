// Tests of the Commands phase: budgets, ownership, snapping, production switches, upgrades, elimination.
#include "sim/apply_command.h"

#include <gtest/gtest.h>

#include "sim/game.h"
#include "sim/state_test_fixture.h"

namespace quill {
namespace {

using namespace cmd;
using test::building;
using test::unit;

// Pairs a command with the seat that issues it, the element type submit_commands takes.
PlayerCommand order(PlayerId seat, Command c) { return PlayerCommand{seat, std::move(c)}; }

// Seat 0 owns units 100..109, seat 1 units 200..201; seat 0's Squarracks is 0, Hematite 3.
GameState arena() {
    // Seat 0's units go at x = 500, 510, ... 590 on y = 500, so they fill units[0..9], and seat
    // 1's Circle 200 and Catapult 201 land at units[10] and units[11], which later tests index
    // directly; the map fixture supplies the 16 buildings the elimination test counts.
    GameState s = test::make_state(test::two_seat_map());
    for (uint32_t i = 0; i < 10; ++i)
        s.units.push_back(unit(100 + i, UnitType::Square, 0, {500.0f + 10.0f * i, 500.0f}));
    s.units.push_back(unit(200, UnitType::Circle, 1, {1500.0f, 1500.0f}));
    s.units.push_back(unit(201, UnitType::Catapult, 1, {1600.0f, 1500.0f}));
    return s;
}

// Linear search by id; on a miss it records a non-fatal failure and returns the first unit, so the
// caller's reference stays valid and the test can go on.
const Unit& unit_by_id(const GameState& s, uint32_t id) {
    for (const Unit& u : s.units)
        if (u.id == id) return u;
    ADD_FAILURE() << "no unit " << id;
    return s.units.front();
}

// Queues the batch and runs the phase once, so each call starts with a fresh order budget.
void run(GameState& s, std::vector<PlayerCommand> batch) {
    s.submit_commands(std::move(batch));
    apply_commands(s);
}

// Twenty-four MoveUnit orders on the same unit each draw from seat 0's budget, so the next three
// budgeted orders are dropped, while HaltUnit, Patrol and SetStance cost nothing and seat 1 counts
// separately.
TEST(ApplyCommands, OrderBudgetIs24PerSeatAndTick) {
    GameState s = arena();
    std::vector<PlayerCommand> batch;
    for (int i = 0; i < 24; ++i) batch.push_back(order(0, MoveUnit{100, {800.0f, 800.0f}}));
    batch.push_back(order(0, AttackMove{101, {900.0f, 900.0f}}));           // 25th order: dropped
    batch.push_back(order(0, MoveGroup{{102}, {900.0f, 900.0f}}));          // dropped
    batch.push_back(order(0, AttackUnit{103, 200}));                        // dropped
    batch.push_back(order(0, HaltUnit{104}));                               // free
    batch.push_back(order(0, Patrol{105, {700.0f, 700.0f}}));               // free
    batch.push_back(order(0, SetStance{106, UnitStance::Defensive}));       // free
    batch.push_back(order(1, MoveUnit{200, {1000.0f, 1000.0f}}));           // other seat's budget
    run(s, std::move(batch));
    EXPECT_EQ(unit_by_id(s, 100).move_target, (Position{800.0f, 800.0f}));
    EXPECT_FALSE(unit_by_id(s, 101).move_target.has_value());
    EXPECT_FALSE(unit_by_id(s, 102).move_target.has_value());
    EXPECT_FALSE(unit_by_id(s, 103).attack_target.has_value());
    EXPECT_EQ(unit_by_id(s, 105).move_target, (Position{700.0f, 700.0f}));
    EXPECT_EQ(unit_by_id(s, 106).stance, UnitStance::Defensive);
    EXPECT_EQ(unit_by_id(s, 200).move_target, (Position{1000.0f, 1000.0f}));
    // Dropped commands leave the queue too.
    EXPECT_TRUE(s.pending_commands.empty());

    // The budget is per tick.
    run(s, {order(0, AttackMove{101, {900.0f, 900.0f}})});
    // A new call brings a new budget, so the AttackMove dropped above now goes through.
    EXPECT_TRUE(unit_by_id(s, 101).attack_moving);
}

// An order that fails, here on the missing unit 999, still counts: after 24 of them seat 0's valid
// 25th order is refused.
TEST(ApplyCommands, FailedOrdersStillUseTheBudget) {
    GameState s = arena();
    std::vector<PlayerCommand> batch;
    for (int i = 0; i < 24; ++i) batch.push_back(order(0, MoveUnit{999, {800.0f, 800.0f}}));
    batch.push_back(order(0, MoveUnit{100, {800.0f, 800.0f}}));
    run(s, std::move(batch));
    EXPECT_FALSE(unit_by_id(s, 100).move_target.has_value());
}

// Seat 8 would otherwise match unit 100's forged owner, and EliminatePlayer{8} would remove it;
// the unchanged count of 12 units and the empty queue show all three commands, seat 255 included,
// were dropped.
TEST(ApplyCommands, SeatsAboveSevenAreDropped) {
    GameState s = arena();
    s.units[0].owner = 8;  // outside the data model; must not be reachable by any command
    run(s, {order(8, MoveUnit{100, {800.0f, 800.0f}}), order(8, EliminatePlayer{8}),
            order(255, ToggleSpawn{0, true})});
    EXPECT_FALSE(s.units[0].move_target.has_value());
    EXPECT_EQ(s.units.size(), 12u);
    EXPECT_TRUE(s.pending_commands.empty());
}

// Each row gives one command's expected order fields on Catapult 201 after every field was preset;
// a false keeps_* flag means that field must come back cleared.
TEST(ApplyCommands, OrdersSetTheOrderFields) {
    const Position far{800.0f, 900.0f};
    const Position origin{1.0f, 2.0f};
    struct Case {
        const char* name;
        Command command;
        std::optional<Position> move_target;
        std::optional<uint32_t> attack_target;
        bool attack_moving;
        bool keeps_engage_origin;
        std::optional<Position> patrol_point;
        bool keeps_attack_ground;
    };
    // AttackUnit moves toward unit 105 at (500 + 10 × 5, 500) = (550, 500) and keeps the preset
    // engage origin and patrol point; Patrol stores the Catapult's own position (1600, 1500) as
    // its patrol point; MoveGroup names 201 twice plus the missing 7 and still applies.
    const Case cases[] = {
        {"MoveUnit", MoveUnit{201, far}, far, std::nullopt, false, false, std::nullopt, true},
        {"AttackMove", AttackMove{201, far}, far, std::nullopt, true, false, std::nullopt, true},
        {"AttackUnit", AttackUnit{201, 105}, Position{550.0f, 500.0f}, 105u, true, true, origin, true},
        {"HaltUnit", HaltUnit{201}, std::nullopt, std::nullopt, false, false, std::nullopt, false},
        {"Patrol", Patrol{201, far}, far, std::nullopt, true, false, Position{1600.0f, 1500.0f}, true},
        {"MoveGroup", MoveGroup{{201, 201, 7}, far}, far, std::nullopt, false, false, std::nullopt, true},
        {"AttackMoveGroup", AttackMoveGroup{{201}, far}, far, std::nullopt, true, false, std::nullopt, true},
        {"HaltGroup", HaltGroup{{201}}, std::nullopt, std::nullopt, false, false, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameState s = arena();
        Unit& u = s.units[11];  // seat 1's Catapult 201 with every order field set
        u.move_target = Position{5.0f, 5.0f};
        u.attack_target = 9;
        u.engage_origin = origin;
        u.patrol_point = origin;
        u.attack_ground = Position{7.0f, 7.0f};
        u.attack_moving = false;
        // Issued by seat 1, the Catapult's owner.
        run(s, {order(1, c.command)});
        const Unit& v = s.units[11];
        EXPECT_EQ(v.move_target, c.move_target);
        EXPECT_EQ(v.attack_target, c.attack_target);
        EXPECT_EQ(v.attack_moving, c.attack_moving);
        // engage_origin was preset to origin, so a kept one still equals it and a cleared one is
        // empty.
        EXPECT_EQ(v.engage_origin, c.keeps_engage_origin ? std::optional<Position>(origin) : std::nullopt);
        EXPECT_EQ(v.patrol_point, c.patrol_point);
        // Only presence is compared; HaltUnit and HaltGroup are the rows that clear the ground
        // point.
        EXPECT_EQ(v.attack_ground.has_value(), c.keeps_attack_ground);
    }
}

// Seat 1 names seat 0's units and buildings, and seat 0 targets its own unit 101 and a missing id;
// comparing whole lists with a copy shows no command made even a partial change.
TEST(ApplyCommands, ForeignAndMissingUnitsAreLeftAlone) {
    GameState s = arena();
    const GameState before = s;
    run(s, {order(1, MoveUnit{100, {800.0f, 800.0f}}), order(1, HaltGroup{{100, 101}}),
            order(1, SetSpacing{100, UnitSpacing::Tactical}), order(0, AttackUnit{100, 101}),
            order(0, AttackUnit{100, 424242}), order(1, ToggleSpawn{0, true}),
            order(1, Upgrade{3, UpgradeType::MiningRate}), order(1, SetSpawnType{0, UnitType::Circle})});
    EXPECT_EQ(s.units, before.units);
    EXPECT_EQ(s.buildings, before.buildings);
    EXPECT_EQ(s.resources, before.resources);
}

// AttackUnit takes its target id from stars and buildings as well as units, and sends the attacker
// to the target's position.
TEST(ApplyCommands, AttackUnitFindsEnemyBuildingsAndStars) {
    GameState s = arena();
    s.stars.push_back(make_star(300, {1200.0f, 1250.0f}, StarTier::Weak));
    // The test relies on building id 8 sitting at buildings[8]; building 0 is seat 0's own
    // Squarracks.
    run(s, {order(0, AttackUnit{100, 300}), order(0, AttackUnit{101, 8}), order(0, AttackUnit{102, 0})});
    EXPECT_EQ(unit_by_id(s, 100).move_target, (Position{1200.0f, 1250.0f}));
    EXPECT_EQ(unit_by_id(s, 100).attack_target, 300u);
    EXPECT_EQ(unit_by_id(s, 101).move_target, s.buildings[8].pos);
    EXPECT_FALSE(unit_by_id(s, 102).attack_target.has_value());  // own building: nothing to attack
}

// With 20-unit cells, tiles[40][40] spans 800..820 on both axes; a target inside a Mountain cell
// or past the map edge is moved to a passable cell's centre.
TEST(ApplyCommands, MoveTargetsInMountainsOrOffTheMapAreSnapped) {
    GameState s = arena();
    s.map.tiles[40][40] = Terrain::Mountain;  // cell centre (810, 810)
    // Cell (45, 45) spans 900..920, so the third target below lies on a building obstacle.
    s.map.building_obstacles[45 * 125 + 45] = true;
    // The AttackGround comes last, so unit 100's snapped move target checked below also shows the
    // order left the Square untouched.
    run(s, {order(0, MoveUnit{100, {815.0f, 805.0f}}), order(0, MoveUnit{101, {2510.0f, 300.0f}}),
            order(0, MoveUnit{102, {905.0f, 905.0f}}), order(0, AttackGround{{100}, {815.0f, 805.0f}})});
    // The cell above the Mountain comes first in the search.
    EXPECT_EQ(unit_by_id(s, 100).move_target, (Position{810.0f, 790.0f}));
    // x = 2510 lies past the 2,500 width, so the last column's centre 2490 is used; y = 300 falls
    // in row 15 (300..320), centre 310.
    EXPECT_EQ(unit_by_id(s, 101).move_target, (Position{2490.0f, 310.0f}));
    EXPECT_EQ(unit_by_id(s, 102).move_target, (Position{905.0f, 905.0f}));  // footprints don't count
    EXPECT_FALSE(unit_by_id(s, 100).attack_ground.has_value());  // a Square ignores it
}

// Both named units are seat 1's: Circle 200 at units[10] must ignore the order, while Catapult 201
// at units[11] takes the exact point, drops its preset attack target and attack-moves with no move
// target.
TEST(ApplyCommands, AttackGroundOnlyForCatapults) {
    GameState s = arena();
    s.units[11].attack_target = 5;
    run(s, {order(1, AttackGround{{200, 201}, {815.0f, 805.0f}})});
    EXPECT_FALSE(s.units[10].attack_ground.has_value());
    EXPECT_FALSE(s.units[10].attack_moving);
    EXPECT_EQ(s.units[11].attack_ground, (Position{815.0f, 805.0f}));  // never snapped
    EXPECT_FALSE(s.units[11].attack_target.has_value());
    EXPECT_TRUE(s.units[11].attack_moving);
    EXPECT_FALSE(s.units[11].move_target.has_value());
}

// The group repeats 101 and names enemy 200 and missing 4000; checking every unit shows only 101
// and 109 change and the extra names neither block the order nor touch anyone else.
TEST(ApplyCommands, GroupOrdersTouchOnlyNamedOwnUnits) {
    GameState s = arena();
    run(s, {order(0, AttackMoveGroup{{109, 101, 101, 200, 4000}, {1000.0f, 1000.0f}})});
    for (const Unit& u : s.units) {
        const bool named = u.id == 101 || u.id == 109;
        EXPECT_EQ(u.move_target.has_value(), named) << u.id;
        EXPECT_EQ(u.attack_moving, named) << u.id;
    }
}

// Building 1 is seat 0's Circhery and seat 0 starts with 200; switching production off resets
// progress and pays back per the table: nothing at progress 0 or 1, more with more progress or a
// higher cost_mult.
TEST(ApplyCommands, ToggleSpawnOffRefundsThePaidSteps) {
    const struct { uint32_t progress; float cost_mult; int32_t refund; } cases[] = {
        {5, 1.0f, 6}, {1, 1.0f, 0}, {0, 1.0f, 0}, {47, 1.0f, 69}, {5, 1.1f, 8}, {10, 1.5f, 25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.progress);
        GameState s = arena();
        s.cost_mult[0] = c.cost_mult;
        s.buildings[1].spawn_active = true;
        s.buildings[1].spawn_progress = c.progress;
        run(s, {order(0, ToggleSpawn{1, false})});
        EXPECT_FALSE(s.buildings[1].spawn_active);
        EXPECT_EQ(s.buildings[1].spawn_progress, 0u);
        EXPECT_EQ(s.resources[0], 200 + c.refund);
    }
}

// Switching on keeps the progress; building 3 is the Hematite and building 4 an ArrowTower, as the
// upgrade table names them, and neither produces, so both stay off.
TEST(ApplyCommands, ToggleSpawnOnKeepsProgressAndSkipsNonProducers) {
    GameState s = arena();
    s.buildings[0].spawn_progress = 7;
    run(s, {order(0, ToggleSpawn{0, true}), order(0, ToggleSpawn{3, true}), order(0, ToggleSpawn{4, true})});
    EXPECT_TRUE(s.buildings[0].spawn_active);
    EXPECT_EQ(s.buildings[0].spawn_progress, 7u);
    EXPECT_FALSE(s.buildings[3].spawn_active);
    EXPECT_FALSE(s.buildings[4].spawn_active);
}

// Only the Squarracks (0) takes a spawn type; the switch discards its progress without a refund,
// while the Circhery (1) refuses and keeps its 9 steps.
TEST(ApplyCommands, SetSpawnTypeOnlyOnSquarracks) {
    GameState s = arena();
    s.buildings[0].spawn_progress = 9;
    s.buildings[1].spawn_progress = 9;
    run(s, {order(0, SetSpawnType{0, UnitType::Catapult}), order(0, SetSpawnType{1, UnitType::Square})});
    EXPECT_EQ(s.buildings[0].spawn_type, UnitType::Catapult);
    EXPECT_EQ(s.buildings[0].spawn_progress, 0u);
    EXPECT_EQ(s.resources[0], 200);  // no refund
    EXPECT_FALSE(s.buildings[1].spawn_type.has_value());
    EXPECT_EQ(s.buildings[1].spawn_progress, 9u);
    // An empty type is accepted and clears the choice.
    run(s, {order(0, SetSpawnType{0, std::nullopt})});
    EXPECT_FALSE(s.buildings[0].spawn_type.has_value());
}

// Every priced row fits base × (level + 1) × cost_mult, level being the one before buying:
// SpawnRate from level 2 costs 150 × 3 = 450, WeaponDamage at 1.1 costs 200 × 1.1 = 220;
// HealingAura has a single level.
TEST(ApplyCommands, UpgradePricesAndPermissions) {
    struct Case {
        const char* name;
        uint32_t building;
        UpgradeType upgrade;
        uint32_t level;
        float cost_mult;
        int32_t price;  // -1: refused
    };
    const Case cases[] = {
        {"SpawnRate 1", 0, UpgradeType::SpawnRate, 0, 1.0f, 150},
        {"SpawnRate 3", 0, UpgradeType::SpawnRate, 2, 1.0f, 450},
        {"WeaponDamage 2", 2, UpgradeType::WeaponDamage, 1, 1.0f, 400},
        {"Armor 1 on Circhery", 1, UpgradeType::Armor, 0, 1.0f, 200},
        {"MoveSpeed 3", 2, UpgradeType::MoveSpeed, 2, 1.0f, 750},
        {"MiningRate 2", 3, UpgradeType::MiningRate, 1, 1.0f, 200},
        {"HealingAura", 3, UpgradeType::HealingAura, 0, 1.0f, 500},
        {"SpawnRate at 1.5", 0, UpgradeType::SpawnRate, 0, 1.5f, 225},
        {"SpawnRate 2 at 1.5", 0, UpgradeType::SpawnRate, 1, 1.5f, 450},
        {"WeaponDamage at 1.1", 0, UpgradeType::WeaponDamage, 0, 1.1f, 220},
        {"HealingAura at 1.1", 3, UpgradeType::HealingAura, 0, 1.1f, 550},
        {"MoveSpeed on Circhery", 1, UpgradeType::MoveSpeed, 0, 1.0f, -1},
        {"MiningRate on Squarracks", 0, UpgradeType::MiningRate, 0, 1.0f, -1},
        {"SpawnRate on Hematite", 3, UpgradeType::SpawnRate, 0, 1.0f, -1},
        {"anything on ArrowTower", 4, UpgradeType::Armor, 0, 1.0f, -1},
        {"second HealingAura", 3, UpgradeType::HealingAura, 1, 1.0f, -1},
        {"too expensive", 0, UpgradeType::SpawnRate, 9, 1.0f, -1},
    };
    // The last row fails on price alone: from level 9 SpawnRate costs 150 × 10 = 1,500, above the
    // 1,000 each case starts with.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameState s = arena();
        s.resources[0] = 1000;
        s.cost_mult[0] = c.cost_mult;
        // levels is indexed by the UpgradeType value, so SpawnRate is levels[0], as the next test
        // reads it.
        s.buildings[c.building].levels[static_cast<size_t>(c.upgrade)] = c.level;
        run(s, {order(0, Upgrade{c.building, c.upgrade})});
        // A refusal must leave both the level and the resources as they were.
        const uint32_t want_level = c.price < 0 ? c.level : c.level + 1;
        EXPECT_EQ(s.buildings[c.building].levels[static_cast<size_t>(c.upgrade)], want_level);
        EXPECT_EQ(s.resources[0], 1000 - (c.price < 0 ? 0 : c.price));
    }
}

// Exactly the price is enough: 149 is refused, 150 buys level 1 and leaves 0.
TEST(ApplyCommands, UpgradeNeedsTheFullPrice) {
    GameState s = arena();
    s.resources[0] = 149;
    run(s, {order(0, Upgrade{0, UpgradeType::SpawnRate})});
    EXPECT_EQ(s.buildings[0].levels[0], 0u);
    s.resources[0] = 150;
    run(s, {order(0, Upgrade{0, UpgradeType::SpawnRate})});
    EXPECT_EQ(s.buildings[0].levels[0], 1u);
    EXPECT_EQ(s.resources[0], 0);
}

// Both price and refund must saturate: subtracting a price clamped at INT32_MIN must stop at
// INT32_MAX rather than wrap, and a refund for 4e9 steps at 1e30 likewise ends at INT32_MAX from
// 0.
TEST(ApplyCommands, FileProvidedCostMultipliersCannotOverflow) {
    GameState s = arena();
    s.resources[0] = 100;
    s.cost_mult[0] = -1e30f;  // price saturates at INT32_MIN
    run(s, {order(0, Upgrade{0, UpgradeType::SpawnRate})});
    EXPECT_EQ(s.resources[0], INT32_MAX);
    s.resources[0] = 0;
    s.cost_mult[0] = 1e30f;
    s.buildings[0].spawn_progress = 4000000000u;
    run(s, {order(0, ToggleSpawn{0, false})});
    EXPECT_EQ(s.resources[0], INT32_MAX);
}

// EliminatePlayer ignores the seat it names and removes the issuing seat, so seat 0 naming seat 1
// changes nothing.
TEST(ApplyCommands, EliminatePlayerRemovesOnlyTheIssuingSeat) {
    GameState s = arena();
    run(s, {order(0, EliminatePlayer{1})});
    EXPECT_EQ(s.units.size(), 12u);
    EXPECT_EQ(s.buildings.size(), 16u);
    // Cleared first so the check below sees the elimination set it.
    s.buildings_dirty = false;
    run(s, {order(1, EliminatePlayer{1}), order(1, MoveUnit{200, {800.0f, 800.0f}}),
            order(0, MoveUnit{109, {800.0f, 800.0f}})});
    // Seat 1 loses its 2 units and 8 buildings; its later MoveUnit finds no unit, while seat 0's
    // unit 109, now at units[9], still gets its order.
    ASSERT_EQ(s.units.size(), 10u);
    EXPECT_EQ(s.buildings.size(), 8u);
    EXPECT_TRUE(s.buildings_dirty);
    for (const Unit& u : s.units) EXPECT_EQ(u.owner, 0);
    // The index was rebuilt: a later command still finds its unit.
    EXPECT_EQ(s.units[9].move_target, (Position{800.0f, 800.0f}));
}

// After 40 commands the queue is empty yet keeps a capacity of at least 40.
TEST(ApplyCommands, QueueStorageIsKept) {
    GameState s = arena();
    std::vector<PlayerCommand> batch(40, order(0, HaltUnit{100}));
    run(s, std::move(batch));
    EXPECT_TRUE(s.pending_commands.empty());
    EXPECT_GE(s.pending_commands.capacity(), 40u);
}

}  // namespace
}  // namespace quill
