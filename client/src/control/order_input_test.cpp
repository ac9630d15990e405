/*
 * Drives the order-giving steps through InputRig frames, each run by handle_player_input for seat
 * 0. It checks the commands queued in pc.pending, the armed flags, the flash timers, the click
 * marker, focus fire, the hover flag and the camera. Most tests are tables of cases run under
 * SCOPED_TRACE, each on a fresh rig. Most rigs keep the identity camera, where screen points equal
 * world points in a 1,200 x 800 window.
 */
#include "control/order_input.h"

#include <gtest/gtest.h>

#include "control/input_test_support.h"

namespace quill {
namespace {

using testing_input::InputRig;
using IdList = std::vector<uint32_t>;

// InputRig always plays seat 0, so every expected command is wrapped for that seat.
PlayerCommand as_player0(Command c) { return PlayerCommand{0, std::move(c)}; }

// --- Keys of the selected building ----------------------------------------------------------

TEST(BuildingKeys, ToggleSpawnOnlyForProductionBuildings) {
    // sent_on is the opposite of the current spawning state; no value means the key must send
    // nothing.
    const struct { BuildingKind kind; bool spawning; std::optional<bool> sent_on; } cases[] = {
        {BuildingKind::Squarracks, false, true},
        {BuildingKind::Circhery, true, false},
        {BuildingKind::Triables, false, true},
        {BuildingKind::Hematite, false, std::nullopt},
        {BuildingKind::ArrowTower, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(building_kind_name(c.kind));
        InputRig r;
        r.add_building(5, c.kind, 0, {300, 300});
        r.state.buildings[0].spawn_active = c.spawning;
        r.pc.selected_building = 5;
        r.tap(1.0, KeyAction::ToggleSpawn);
        if (c.sent_on) {
            ASSERT_EQ(r.pc.pending.size(), 1u);
            EXPECT_EQ(r.pc.pending[0], as_player0(Command::ToggleSpawn{5, *c.sent_on}));
        } else {
            EXPECT_TRUE(r.pc.pending.empty());
        }
    }
}

TEST(BuildingKeys, AnotherSeatsOrAVanishedBuildingTakesNoKeys) {
    // Owner 1 puts another seat's building under the selected id; owner 0 selects id 6, which
    // names no building.
    for (PlayerId owner : {PlayerId{1}, PlayerId{0}}) {
        InputRig r;
        r.add_building(5, BuildingKind::Squarracks, owner, {300, 300});
        // Resources are ample, so an empty pending list cannot come from the cost check.
        r.state.resources[0] = 10000;
        r.pc.selected_building = owner == 0 ? 6 : 5;  // id 6 does not exist
        r.tap(1.0, KeyAction::ToggleSpawn);
        r.tap(1.1, KeyAction::Upgrade0);
        EXPECT_TRUE(r.pc.pending.empty());
    }
}

// Each row pins a slot's upgrade and its cost at one level. In the rows that spell the cost out,
// it is a base x (level + 1), except the flat HealingAura. A slot with no upgrade neither sends
// nor flashes.
TEST(BuildingKeys, UpgradeCostAgainstTheStock) {
    const struct {
        BuildingKind kind;
        KeyAction key;
        uint32_t level;
        int32_t resources;
        std::optional<UpgradeType> sent;
        bool flash;
    } cases[] = {
        {BuildingKind::Squarracks, KeyAction::Upgrade0, 0, 150, UpgradeType::SpawnRate, false},   // exact cost
        {BuildingKind::Squarracks, KeyAction::Upgrade0, 0, 149, std::nullopt, true},              // one short
        {BuildingKind::Squarracks, KeyAction::Upgrade1, 2, 600, UpgradeType::WeaponDamage, false},
        {BuildingKind::Squarracks, KeyAction::Upgrade1, 2, 599, std::nullopt, true},
        {BuildingKind::Triables, KeyAction::Upgrade2, 1, 399, std::nullopt, true},                 // Armor 200 x 2
        {BuildingKind::Triables, KeyAction::Upgrade3, 3, 1000, UpgradeType::MoveSpeed, false},     // 250 x 4
        {BuildingKind::Triables, KeyAction::Upgrade3, 3, 999, std::nullopt, true},
        {BuildingKind::Circhery, KeyAction::Upgrade3, 0, 99999, std::nullopt, false},              // no slot 3
        {BuildingKind::Hematite, KeyAction::Upgrade0, 4, 500, UpgradeType::MiningRate, false},    // 100 x 5
        {BuildingKind::Hematite, KeyAction::Upgrade0, 4, 499, std::nullopt, true},
        {BuildingKind::Hematite, KeyAction::Upgrade1, 0, 500, UpgradeType::HealingAura, false},   // flat 500
        {BuildingKind::Hematite, KeyAction::Upgrade1, 3, 500, UpgradeType::HealingAura, false},   // at any level
        {BuildingKind::Hematite, KeyAction::Upgrade1, 3, 499, std::nullopt, true},
        {BuildingKind::Hematite, KeyAction::Upgrade2, 0, 99999, std::nullopt, false},
        {BuildingKind::ArrowTower, KeyAction::Upgrade0, 0, 99999, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << building_kind_name(c.kind) << " slot "
                                          << static_cast<int>(c.key) - static_cast<int>(KeyAction::Upgrade0)
                                          << " level " << c.level << " with " << c.resources);
        InputRig r;
        r.add_building(5, c.kind, 0, {300, 300});
        // Every upgrade of the building gets the same level, so whichever upgrade the slot holds
        // reads c.level.
        r.state.buildings[0].levels.fill(c.level);
        r.state.resources[0] = c.resources;
        r.state.cost_mult[0] = 3.0f;  // the check ignores the seat's multiplier
        r.pc.selected_building = 5;
        r.tap(1.0, c.key);
        if (c.sent) {
            ASSERT_EQ(r.pc.pending.size(), 1u);
            EXPECT_EQ(r.pc.pending[0], as_player0(Command::Upgrade{5, *c.sent}));
        } else {
            EXPECT_TRUE(r.pc.pending.empty());
        }
        // The slot is the key's offset from Upgrade0, which relies on the four upgrade actions
        // being consecutive in the enum.
        const size_t slot = static_cast<size_t>(c.key) - static_cast<size_t>(KeyAction::Upgrade0);
        // The flash is either left at 0 or freshly set to the full 0.3 s.
        EXPECT_EQ(r.pc.upgrade_flash[slot], c.flash ? 0.3f : 0.0f);
    }
}

TEST(BuildingKeys, TwoSlotsInOneFrameCompareAgainstOneReading) {
    InputRig r;
    r.add_building(5, BuildingKind::Squarracks, 0, {300, 300});
    r.state.resources[0] = 200;  // enough for either, not for both
    r.pc.selected_building = 5;
    // One frame with three press edges, so all three slots are handled in the same call.
    r.frame(1.0, 0, 0);
    press_key(r.ui.input, r.key_of(KeyAction::Upgrade0), false);
    press_key(r.ui.input, r.key_of(KeyAction::Upgrade1), false);
    press_key(r.ui.input, r.key_of(KeyAction::Upgrade3), false);  // 250: flashes
    r.run();
    // Both affordable slots are sent in slot order, though together they cost more than 200; the
    // stock is not reduced between them.
    const std::vector<PlayerCommand> want{as_player0(Command::Upgrade{5, UpgradeType::SpawnRate}),
                                          as_player0(Command::Upgrade{5, UpgradeType::WeaponDamage})};
    EXPECT_EQ(r.pc.pending, want);
    // Only slot 3, at 250 for level 0, flashes.
    EXPECT_EQ(r.pc.upgrade_flash, (std::array<float, 4>{0.0f, 0.0f, 0.0f, 0.3f}));
}

// --- Arming and unit order keys -------------------------------------------------------------

struct Flags {
    // The three armed flags, bundled so a case can compare them in one check.
    bool attack_move, patrol, attack_ground;
    friend bool operator==(const Flags&, const Flags&) = default;
};

TEST(Arming, KeysArmAndDisarmTheModes) {
    // before holds the flags set ahead of the key press and after the flags expected right after
    // it; each row presses exactly one key.
    const struct {
        const char* name;
        KeyAction key;
        bool selection, catapult;
        Flags before, after;
    } cases[] = {
        {"AttackMove arms and clears the others", KeyAction::AttackMove, true, true, {false, true, true}, {true, false, false}},
        {"AttackMove needs a selection", KeyAction::AttackMove, false, false, {false, true, true}, {false, true, true}},
        {"CancelAttackMove clears all, selection or not", KeyAction::CancelAttackMove, false, false, {true, true, true}, {false, false, false}},
        {"AttackGround toggles on", KeyAction::AttackGround, true, true, {true, true, false}, {false, false, true}},
        {"AttackGround toggles off", KeyAction::AttackGround, true, true, {false, false, true}, {false, false, false}},
        {"AttackGround without a selected Catapult", KeyAction::AttackGround, true, false, {true, false, false}, {true, false, false}},
        {"Patrol arms and keeps attack-ground", KeyAction::Patrol, true, true, {true, false, true}, {false, true, true}},
        {"Patrol needs a selection", KeyAction::Patrol, false, false, {true, false, false}, {true, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InputRig r;
        r.add_unit(1, UnitType::Square, 0, {100, 100});
        // With catapult false, the only selected Catapult is unit 3, which belongs to another
        // seat, so AttackGround must not arm.
        r.add_unit(2, c.catapult ? UnitType::Catapult : UnitType::Circle, 0, {120, 100});
        r.add_unit(3, UnitType::Catapult, 1, {140, 100});  // not ours
        if (c.selection) r.pc.selected_units = {1, 2, 3};
        r.pc.attack_move_armed = c.before.attack_move;
        r.pc.patrol_armed = c.before.patrol;
        r.pc.attack_ground_armed = c.before.attack_ground;
        r.frame(1.0, 0, 0);  // cursor on the top bar: no hover, no clicks
        press_key(r.ui.input, r.key_of(c.key), false);
        r.run();
        EXPECT_EQ((Flags{r.pc.attack_move_armed, r.pc.patrol_armed, r.pc.attack_ground_armed}), c.after);
    }
}

// Each row taps one key with units 1, 2 and 3 selected, then taps it again with nothing selected.
TEST(UnitOrderKeys, HaltStanceAndSpacing) {
    const struct {
        const char* name;
        KeyAction key;
        std::vector<UnitSpacing> spacings;  // of units 1, 2, 3
        std::vector<PlayerCommand> want;
    } cases[] = {
        {"Halt is one group order", KeyAction::Halt, {}, {as_player0(Command::HaltGroup{{1, 2, 3}})}},
        {"AttackStance per unit in id order", KeyAction::AttackStance, {},
         {as_player0(Command::SetStance{1, UnitStance::Attack}), as_player0(Command::SetStance{2, UnitStance::Attack}),
          as_player0(Command::SetStance{3, UnitStance::Attack})}},
        {"DefensiveStance", KeyAction::DefensiveStance, {},
         {as_player0(Command::SetStance{1, UnitStance::Defensive}), as_player0(Command::SetStance{2, UnitStance::Defensive}),
          as_player0(Command::SetStance{3, UnitStance::Defensive})}},
        {"all Normal: Tactical", KeyAction::TacticalSpacing,
         {UnitSpacing::Normal, UnitSpacing::Normal, UnitSpacing::Normal},
         {as_player0(Command::SetSpacing{1, UnitSpacing::Tactical}), as_player0(Command::SetSpacing{2, UnitSpacing::Tactical}),
          as_player0(Command::SetSpacing{3, UnitSpacing::Tactical})}},
        {"mixed: every unit Normal", KeyAction::TacticalSpacing,
         {UnitSpacing::Normal, UnitSpacing::Tactical, UnitSpacing::Normal},
         {as_player0(Command::SetSpacing{1, UnitSpacing::Normal}), as_player0(Command::SetSpacing{2, UnitSpacing::Normal}),
          as_player0(Command::SetSpacing{3, UnitSpacing::Normal})}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InputRig r;
        // Listed out of id order: the orders follow the ids.
        r.add_unit(3, UnitType::Square, 0, {100, 100});
        r.add_unit(1, UnitType::Square, 0, {120, 100});
        r.add_unit(2, UnitType::Square, 0, {140, 100});
        r.add_unit(9, UnitType::Square, 1, {160, 100});
        r.state.units[3].spacing = UnitSpacing::Tactical;  // another seat's Tactical unit does not count
        // Index (i + 1) % 3 maps i = 0, 1, 2 to units[1], units[2] and units[0], whose ids are 1,
        // 2 and 3, so spacings gives the values for ids 1, 2, 3 in turn.
        for (size_t i = 0; i < c.spacings.size(); ++i) r.state.units[(i + 1) % 3].spacing = c.spacings[i];
        // The set stores these as 1, 2, 3, the order the expected commands use.
        r.pc.selected_units = {2, 3, 1};
        r.tap(1.0, c.key);
        EXPECT_EQ(r.pc.pending, c.want);
        // Clearing pending and the selection leaves the second tap to test only the
        // empty-selection return.
        r.pc.pending.clear();
        r.pc.selected_units.clear();
        r.tap(2.0, c.key);
        EXPECT_TRUE(r.pc.pending.empty()) << "no order without a selection";
    }
}

// --- Armed left release ---------------------------------------------------------------------

TEST(ArmedRelease, PatrolEvenAfterALongDragAndAttackMoveAsOneGroup) {
    // Patrol is armed by a tap, then the drag's release point becomes the target; with the
    // identity camera that is the world point (500, 350).
    InputRig r;
    r.add_unit(1, UnitType::Square, 0, {100, 100});
    r.add_unit(2, UnitType::Square, 0, {100, 120});
    r.pc.selected_units = {1, 2};
    r.pc.manual_selection = true;
    r.tap(1.0, KeyAction::Patrol);
    r.drag(1.1, {400, 300}, {500, 350});
    const std::vector<PlayerCommand> patrol{as_player0(Command::Patrol{1, {500, 350}}),
                                            as_player0(Command::Patrol{2, {500, 350}})};
    EXPECT_EQ(r.pc.pending, patrol);
    EXPECT_FALSE(r.pc.patrol_armed);
    EXPECT_EQ(r.pc.selected_units, (std::set<uint32_t>{1, 2}));  // no box selection happened
    ASSERT_TRUE(r.pc.click_marker.has_value());
    EXPECT_EQ(r.pc.click_marker->pos, (Position{500, 350}));
    EXPECT_FALSE(r.pc.click_marker->attack);

    // Clearing pending keeps the selection, so the attack-move below goes to the same two units.
    r.pc.pending.clear();
    r.tap(2.0, KeyAction::AttackMove);
    r.click(2.1, 700, 200);
    EXPECT_EQ(r.pc.pending, (std::vector<PlayerCommand>{as_player0(Command::AttackMoveGroup{{1, 2}, {700, 200}})}));
    EXPECT_FALSE(r.pc.attack_move_armed);
    // The marker was set in this same frame, so it still holds its full 0.5 s.
    EXPECT_EQ(r.pc.click_marker->seconds_left, 0.5f);
}

// --- Right button ---------------------------------------------------------------------------

TEST(RightButton, ThirtyUnitsMoveAsOneGroupInIdOrder) {
    InputRig r;
    IdList ids;
    for (uint32_t i = 0; i < 30; ++i) {
        // Ids 100, 97, ..., 13 are added highest first; the set orders them ascending, and ids
        // copies that order for the expected group.
        const uint32_t id = 100 - i * 3;  // listed in falling id order
        r.add_unit(id, UnitType::Square, 0, {100.0f + i, 100});
        r.pc.selected_units.insert(id);
    }
    ids.assign(r.pc.selected_units.begin(), r.pc.selected_units.end());
    // An armed patrol does not turn a right click into a patrol; it is only disarmed.
    r.pc.patrol_armed = true;
    // (800, 500) lies in the band, since 500 < 800 - 160.
    r.right_click(1.0, 800, 500);
    ASSERT_EQ(r.pc.pending.size(), 1u);
    EXPECT_EQ(r.pc.pending[0], as_player0(Command::MoveGroup{ids, {800, 500}}));
    EXPECT_FALSE(r.pc.patrol_armed);
    ASSERT_TRUE(r.pc.click_marker.has_value());
    EXPECT_FALSE(r.pc.click_marker->attack);
}

TEST(RightButton, AttackMoveHeldOrArmedGivesAnAttackMoveGroup) {
    for (bool armed : {false, true}) {
        SCOPED_TRACE(armed ? "armed" : "key held");
        InputRig r;
        r.add_unit(1, UnitType::Square, 0, {100, 100});
        r.pc.selected_units = {1};
        // The armed case taps AttackMove in an earlier frame; the held case only keeps the key
        // down, with no press edge, so the branch is reached through held().
        if (armed)
            r.tap(1.0, KeyAction::AttackMove);
        else
            r.hold(r.key_of(KeyAction::AttackMove));
        r.right_click(1.1, 800, 500);
        EXPECT_EQ(r.pc.pending, (std::vector<PlayerCommand>{as_player0(Command::AttackMoveGroup{{1}, {800, 500}})}));
        // Either way, the right click leaves attack-move disarmed.
        EXPECT_FALSE(r.pc.attack_move_armed);
    }
}

TEST(RightButton, TargetsAreClampedToTheMap) {
    // World x = (screen x - 600) / zoom + camera x: (540 - 600) + 20 = -40, which clamps to 0;
    // (1100 - 600) + 2500 = 3000 and (600 - 336) + 2500 = 2764 both clamp to 2500.
    const struct { Camera cam; ScreenPoint at; Position want; } cases[] = {
        {{20, 336, 1.0f, 160}, {540, 300}, {0, 300}},          // world x = -40
        {{2500, 2500, 1.0f, 160}, {1100, 600}, {2500, 2500}},  // beyond the far edges
        {{600, 336, 1.0f, 160}, {1e30f, 300}, {2500, 300}},
        {{600, 336, 1.0f, 160}, {std::numeric_limits<float>::quiet_NaN(), 300}, {0, 300}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.at.x << "," << c.at.y);
        InputRig r;
        r.cam = c.cam;
        r.add_unit(1, UnitType::Square, 0, {100, 100});
        r.pc.selected_units = {1};
        r.right_click(1.0, c.at.x, c.at.y);
        ASSERT_EQ(r.pc.pending.size(), 1u);
        // Nothing stands near the target, so every case must produce a plain MoveGroup.
        const auto* move = r.pc.pending[0].command.get_if<Command::MoveGroup>();
        ASSERT_NE(move, nullptr);
        EXPECT_EQ(move->target, c.want);
        // The marker uses the same clamped point as the command.
        EXPECT_EQ(r.pc.click_marker->pos, c.want);
    }
}

TEST(RightButton, PicksTheNearestEnemyEvenInFog) {
    // Fog hides every cell, yet the pick still finds targets. The rows set the pick radii: unit 10
    // and star 36 at zoom 1; unit 15, building 50 and star 54 at zoom 0.1.
    const struct {
        const char* name;
        float zoom;
        float unit_dx, building_dx, star_dx;
        std::optional<uint32_t> target;
    } cases[] = {
        {"enemy unit within 10", 1.0f, 9.5f, 100, 100, 20},
        {"unit and building at equal distance: the unit", 1.0f, 6, -6, 100, 20},
        {"building strictly nearer", 1.0f, 6, 5, 100, 30},
        {"star within 36", 1.0f, 100, 100, 35, 40},
        {"star radius stops at 54 for orders", 0.1f, 200, 200, 55, std::nullopt},
        {"star at 53 at low zoom", 0.1f, 200, 200, 53, 40},
        {"building radius 50 at low zoom", 0.1f, 200, 49, 200, 30},
        {"unit radius 15 at low zoom", 0.1f, 15.5f, 200, 200, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InputRig r;
        r.cam = Camera{1250, 1250, c.zoom, 160};
        r.state.fog[0].assign(125 * 125, 0);  // nothing visible
        r.add_unit(1, UnitType::Square, 0, {1250, 1250});  // own units never count
        r.add_unit(2, UnitType::Square, 0, {1000, 1000});
        r.add_unit(20, UnitType::Circle, 1, {1250 + c.unit_dx, 1250});
        r.add_building(30, BuildingKind::Squarracks, 2, {1250 + c.building_dx, 1250});
        // An own building one unit from the cursor must never win the pick.
        r.add_building(31, BuildingKind::Squarracks, 0, {1250, 1251});
        r.add_star(40, {1250 + c.star_dx, 1250});
        // Selected as {2, 1}; the expected AttackUnit commands still follow ascending ids 1, 2.
        r.pc.selected_units = {2, 1};
        // The camera is centred on (1250, 1250), so this is the middle of the band on screen, the
        // point the pick starts from.
        const ScreenPoint at = world_to_screen(r.cam, {1250, 1250}, 1200, 800);
        r.right_click(1.0, at.x, at.y);
        if (c.target) {
            const std::vector<PlayerCommand> want{as_player0(Command::AttackUnit{1, *c.target}),
                                                  as_player0(Command::AttackUnit{2, *c.target})};
            EXPECT_EQ(r.pc.pending, want);
            ASSERT_TRUE(r.pc.focus_fire.has_value());
            EXPECT_EQ(r.pc.focus_fire->target_id, *c.target);
            EXPECT_EQ(r.pc.focus_fire->seconds_left, 2.0f);
            EXPECT_TRUE(r.pc.click_marker->attack);
            EXPECT_FALSE(r.pc.hover_enemy);  // nothing visible to hover
        } else {
            ASSERT_EQ(r.pc.pending.size(), 1u);
            // With no target in range, the click falls through to a move and starts no focus fire.
            EXPECT_NE(r.pc.pending[0].command.get_if<Command::MoveGroup>(), nullptr);
            EXPECT_FALSE(r.pc.focus_fire.has_value());
        }
    }
}

// Selected are own units 1, 2, 4 and enemy Catapult 3. Only 2 and 4 can be own Catapults, and the
// unselected own Catapult 5 must be left out.
TEST(RightButton, AttackGroundSendsOnlyTheSelectedOwnCatapults) {
    const struct { bool catapults; std::vector<PlayerCommand> want; } cases[] = {
        {true, {as_player0(Command::AttackGround{{2, 4}, {800, 500}})}},
        {false, {}},  // nothing sent, but the mode is dropped and a red marker shown
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.catapults ? "with Catapults" : "without a Catapult");
        InputRig r;
        const UnitType heavy = c.catapults ? UnitType::Catapult : UnitType::Triangle;
        r.add_unit(4, heavy, 0, {100, 100});
        r.add_unit(1, UnitType::Square, 0, {120, 100});
        r.add_unit(2, heavy, 0, {140, 100});
        r.add_unit(3, UnitType::Catapult, 1, {160, 100});
        r.add_unit(5, UnitType::Catapult, 0, {180, 100});  // not selected
        r.add_unit(20, UnitType::Circle, 1, {800, 500});   // an enemy under the cursor does not matter
        r.pc.selected_units = {1, 2, 3, 4};
        r.pc.attack_ground_armed = true;
        // attack_move_armed is set as well, to show that attack-ground takes precedence and that
        // both modes end disarmed.
        r.pc.attack_move_armed = true;
        r.right_click(1.0, 800, 500);
        EXPECT_EQ(r.pc.pending, c.want);
        EXPECT_FALSE(r.pc.attack_ground_armed);
        EXPECT_FALSE(r.pc.attack_move_armed);
        ASSERT_TRUE(r.pc.click_marker.has_value());
        EXPECT_TRUE(r.pc.click_marker->attack);
        // Although enemy 20 stands under the cursor, no focus fire starts: the attack-ground
        // branch never uses the pick.
        EXPECT_FALSE(r.pc.focus_fire.has_value());
    }
}

TEST(RightButton, NothingOutsideTheBandOrWithoutASelection) {
    // y 32 and 640 are the band's exclusive edges at height 800; the third case is inside the band
    // but has no selection.
    const struct { float y; bool selection; } cases[] = {{32, true}, {640, true}, {300, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "y " << c.y << (c.selection ? "" : " no selection"));
        InputRig r;
        r.add_unit(1, UnitType::Square, 0, {100, 100});
        if (c.selection) r.pc.selected_units = {1};
        r.pc.attack_move_armed = true;
        r.right_click(1.0, 500, c.y);
        EXPECT_TRUE(r.pc.pending.empty());
        EXPECT_FALSE(r.pc.click_marker.has_value());
        // The early return leaves the armed mode in place.
        EXPECT_TRUE(r.pc.attack_move_armed);
    }
}

// --- Hover flag and jump to base ------------------------------------------------------------

TEST(HoverFlag, OnlyVisibleEnemiesNearTheCursor) {
    // Each row places one entity dx to the right of the cursor at (500, mouse_y), with the fog all
    // visible or all hidden. At zoom 1 the rows put the unit hover radius between 9 and 11 and the
    // building radius above 24.
    const struct {
        const char* name;
        PlayerId owner;
        bool unit;      // else a building
        float dx;
        bool visible;
        bool selection;
        float mouse_y;
        bool want;
    } cases[] = {
        {"visible enemy unit", 1, true, 9, true, true, 300, true},
        {"beyond the unit radius", 1, true, 11, true, true, 300, false},
        {"in fog", 1, true, 0, false, true, 300, false},
        {"own unit", 0, true, 0, true, true, 300, false},
        {"no selection", 1, true, 0, true, false, 300, false},
        {"cursor on the bottom panel", 1, true, 0, true, true, 640, false},
        {"enemy building within 25", 2, false, 24, true, true, 300, true},
        {"own building", 0, false, 0, true, true, 300, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InputRig r;
        r.state.fog[0].assign(125 * 125, c.visible ? 1 : 0);
        r.add_unit(1, UnitType::Square, 0, {100, 100});
        if (c.unit)
            r.add_unit(2, UnitType::Circle, c.owner, {500 + c.dx, c.mouse_y});
        else
            r.add_building(2, BuildingKind::Circhery, c.owner, {500 + c.dx, c.mouse_y});
        if (c.selection) r.pc.selected_units = {1};
        // Starting from true shows that each false row actively clears the flag.
        r.pc.hover_enemy = true;
        r.frame(1.0, 500, c.mouse_y);
        r.run();
        EXPECT_EQ(r.pc.hover_enemy, c.want);
    }
}

// At zoom 0.1 a star counts for hover up to about 72 units, wider than the 54 used for orders: 71
// counts and 73 does not.
TEST(HoverFlag, StarsUpToSeventyTwoAndGridEdges) {
    const struct {
        const char* name;
        Position star;
        size_t grid;
        bool want;
    } cases[] = {
        {"star at 71 at low zoom", {1321, 1250}, 125 * 125, true},
        {"star at 73", {1323, 1250}, 125 * 125, false},
        {"empty grid: nothing visible yet", {1250, 1250}, 0, false},
        {"short grid never read past", {1250, 1250}, 62 * 125, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InputRig r;
        r.cam = Camera{1250, 1250, 0.1f, 160};
        // Sizes 0 and 62 x 125 are both too short to hold the star's cell, so point_visible must
        // refuse them rather than read past the end.
        r.state.fog[0].assign(c.grid, 1);
        r.add_unit(1, UnitType::Square, 0, {100, 100});
        r.add_star(40, c.star);
        r.pc.selected_units = {1};
        const ScreenPoint at = world_to_screen(r.cam, {1250, 1250}, 1200, 800);
        r.frame(1.0, at.x, at.y);
        r.run();
        EXPECT_EQ(r.pc.hover_enemy, c.want);
    }
}

TEST(HoverFlag, FarEdgeCellIsOutsideTheGrid) {
    // At x = 2,500 the column equals the column count; the cell must not be read as the first
    // one of the next row.
    InputRig r;
    r.cam = Camera{2500, 1000, 1.0f, 160};
    r.state.fog[0].assign(125 * 125, 0);
    r.state.fog[0][51 * 125] = 1;  // row 51, column 0: where a bare index check would land
    r.add_unit(1, UnitType::Square, 0, {100, 100});
    // An enemy stands exactly on the far edge under the cursor, and only the wrapped cell is
    // visible, so a true flag would mean the edge was misread.
    r.add_unit(2, UnitType::Circle, 1, {2500, 1000});
    r.pc.selected_units = {1};
    const ScreenPoint at = world_to_screen(r.cam, {2500, 1000}, 1200, 800);
    r.frame(1.0, at.x, at.y);
    r.run();
    EXPECT_FALSE(r.pc.hover_enemy);
}

TEST(JumpToOwnBase, CentresOnTheBuildingsMeanOrStays) {
    InputRig r;
    // With no building yet there is no base position, so the camera keeps x = 600.
    r.tap(1.0, KeyAction::JumpToOwnBase);
    EXPECT_EQ(r.cam.x, 600.0f);
    r.add_building(1, BuildingKind::Squarracks, 0, {100, 200});
    r.add_building(2, BuildingKind::Hematite, 0, {300, 600});
    // Seat 1's building is ignored: the own mean is ((100 + 300) / 2, (200 + 600) / 2) = (200,
    // 400).
    r.add_building(3, BuildingKind::Hematite, 1, {2000, 2000});
    r.tap(2.0, KeyAction::JumpToOwnBase);
    EXPECT_EQ(r.cam.x, 200.0f);
    EXPECT_EQ(r.cam.y, 400.0f);
}

TEST(JumpToOwnBase, AnUnboundActionNeverFires) {
    InputRig r;
    r.add_building(1, BuildingKind::Squarracks, 0, {100, 200});
    // Removing the binding leaves the action without a key, so pressing Home cannot trigger it and
    // the camera stays at 600.
    r.keys.keys.erase(KeyAction::JumpToOwnBase);
    r.tap(1.0, Key::Home);
    EXPECT_EQ(r.cam.x, 600.0f);
}

}  // namespace
}  // namespace quill
