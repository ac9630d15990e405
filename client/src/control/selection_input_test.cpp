/*
 * Tests for the selecting steps: control groups, Shift building shortcuts, and the left button's
 * click and box selection. Each case places units, buildings and stars in an InputRig, sets
 * controller state directly, drives taps, clicks or drags at given times, and checks selection,
 * groups, inspection and camera. Table-driven cases pin the exact limits: the 0.4 s double tap,
 * the 0.35 s double click, the 5 px box drag, the strict view band and the pick radii at several
 * zooms. The expectations assume a starting camera x of 600 and, at the default camera, equal
 * screen and world coordinates.
 */
#include "control/selection_input.h"

#include <gtest/gtest.h>

#include "control/input_test_support.h"

namespace quill {
namespace {

using testing_input::InputRig;
using Ids = std::set<uint32_t>;

// The digit key is built as an offset from Digit0, the same arithmetic handle_control_groups uses.
Key digit(int d) { return static_cast<Key>(static_cast<int>(Key::Digit0) + d); }

// --- Control groups -------------------------------------------------------------------------

TEST(ControlGroups, CtrlDigitAssignsAndAnEmptySelectionNeverClears) {
    InputRig r;
    r.pc.selected_units = {4, 7};
    // Right Control counts as Ctrl just as Left Control does in the next test.
    r.hold(Key::RightControl);
    r.tap(1.0, digit(3));
    EXPECT_EQ(r.pc.control_groups[3], (Ids{4, 7}));
    EXPECT_FALSE(r.pc.group_is_building[3]);

    r.pc.selected_units.clear();
    // With no units and no building selected, Ctrl+3 leaves the group as it was assigned.
    r.tap(2.0, digit(3));
    EXPECT_EQ(r.pc.control_groups[3], (Ids{4, 7}));
}

TEST(ControlGroups, BuildingGroupRecallsTheBuildingAndADoubleTapCentresOnIt) {
    InputRig r;
    r.add_building(10, BuildingKind::Circhery, 0, {900, 700});
    r.pc.selected_building = 10;
    r.hold(Key::LeftControl);
    r.tap(1.0, digit(5));
    // Ctrl is released so that the next tap recalls the group instead of reassigning it.
    r.let_go(Key::LeftControl);
    EXPECT_EQ(r.pc.control_groups[5], (Ids{10}));
    EXPECT_TRUE(r.pc.group_is_building[5]);

    r.pc.selected_building.reset();
    r.pc.selected_units = {1};
    r.pc.manual_selection = true;
    r.pc.attack_move_armed = true;
    r.pc.inspected = 99;
    // The recall goes through select_building, which clears the units, sets manual_selection
    // false, disarms attack-move and drops the inspection.
    r.tap(2.0, digit(5));
    EXPECT_EQ(r.pc.selected_building, 10u);
    EXPECT_TRUE(r.pc.selected_units.empty());
    EXPECT_FALSE(r.pc.manual_selection);
    EXPECT_FALSE(r.pc.attack_move_armed);
    EXPECT_EQ(r.pc.inspected, std::nullopt);
    EXPECT_EQ(r.cam.x, 600.0f);  // one tap does not move the camera

    // This tap comes 0.3 s after the previous one, inside 0.4 s. The camera centres on the
    // building and the recall record is cleared.
    r.tap(2.3, digit(5));
    EXPECT_EQ(r.cam.x, 900.0f);
    EXPECT_EQ(r.cam.y, 700.0f);
    EXPECT_FALSE(r.pc.last_group_recall.has_value());
}

TEST(ControlGroups, DestroyedOrLostBuildingEmptiesTheGroupAndNothingElse) {
    // A missing id and an id owned by seat 1 fail the own-building lookup in the same way.
    for (bool captured : {false, true}) {
        SCOPED_TRACE(captured ? "owned by another seat" : "destroyed");
        InputRig r;
        if (captured) r.add_building(10, BuildingKind::Circhery, 1, {900, 700});
        r.pc.control_groups[2] = {10};
        r.pc.group_is_building[2] = true;
        r.pc.selected_units = {1, 2};
        // A recall of group 2 at 0.9 would make the tap at 1.0 a double tap. The failed lookup
        // returns before double_tapped, so the record keeps its time of 0.9.
        r.pc.last_group_recall = GroupRecall{2, 0.9};
        r.tap(1.0, digit(2));
        EXPECT_TRUE(r.pc.control_groups[2].empty());
        EXPECT_EQ(r.pc.selected_units, (Ids{1, 2}));
        EXPECT_EQ(r.pc.selected_building, std::nullopt);
        EXPECT_EQ(r.cam.x, 600.0f);
        EXPECT_EQ(r.pc.last_group_recall->time, 0.9);
    }
}

TEST(ControlGroups, UnitRecallKeepsOnlyLivingOwnMembers) {
    InputRig r;
    r.add_unit(1, UnitType::Square, 0, {100, 100});
    r.add_unit(3, UnitType::Circle, 1, {100, 100});  // changed hands
    // Id 2 has no unit at all and id 3 now belongs to seat 1, so only unit 1 survives.
    r.pc.control_groups[4] = {1, 2, 3};
    r.pc.selected_building = 50;
    r.pc.patrol_armed = true;
    r.pc.inspected = 77;
    r.tap(1.0, digit(4));
    EXPECT_EQ(r.pc.control_groups[4], (Ids{1}));
    EXPECT_EQ(r.pc.selected_units, (Ids{1}));
    EXPECT_EQ(r.pc.selected_building, std::nullopt);
    EXPECT_TRUE(r.pc.manual_selection);
    EXPECT_TRUE(r.pc.patrol_armed);  // armed modes and inspection are left alone
    EXPECT_EQ(r.pc.inspected, 77u);
}

TEST(ControlGroups, AllMembersDeadRecallsNothingAndLeavesTheGroupEmpty) {
    InputRig r;
    r.pc.control_groups[4] = {1, 2};
    r.pc.selected_units = {8};
    // With no living member, the group is emptied, the selection stays {8} and no recall is
    // recorded.
    r.tap(1.0, digit(4));
    EXPECT_TRUE(r.pc.control_groups[4].empty());
    EXPECT_EQ(r.pc.selected_units, (Ids{8}));
    EXPECT_FALSE(r.pc.last_group_recall.has_value());
}

TEST(ControlGroups, DoubleAndTripleTaps) {
    // Centring moves the camera to the mean of units 1 and 2, (200, 300). Taps 0.39 s apart count
    // as a double, and 0.4 s apart do not. In the triple, the second tap clears the record and the
    // third at 1.35 starts a new one, so a fourth at 1.5 centres again. Tapping 2 in between
    // replaces the record with group 2's.
    const struct {
        const char* name;
        std::vector<std::pair<int, double>> taps;  // (digit, time)
        std::vector<bool> centres;                 // after each tap
    } cases[] = {
        {"double within 0.4 s", {{1, 0.5}, {1, 0.89}}, {false, true}},
        {"exactly 0.4 s apart", {{1, 0.5}, {1, 0.9}}, {false, false}},
        {"triple: the third only records", {{1, 1.0}, {1, 1.2}, {1, 1.35}}, {false, true, false}},
        {"a fourth after the third centres again", {{1, 1.0}, {1, 1.2}, {1, 1.35}, {1, 1.5}}, {false, true, false, true}},
        {"another digit between", {{1, 1.0}, {2, 1.1}, {1, 1.2}}, {false, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InputRig r;
        r.add_unit(1, UnitType::Square, 0, {100, 200});
        r.add_unit(2, UnitType::Square, 0, {300, 400});
        r.add_unit(3, UnitType::Square, 0, {2000, 2000});
        r.pc.control_groups[1] = {1, 2};
        r.pc.control_groups[2] = {3};
        for (size_t i = 0; i < c.taps.size(); ++i) {
            SCOPED_TRACE(i);
            // The camera is reset before each tap, so only a move made by that tap can produce
            // (200, 300).
            r.cam.x = r.cam.y = 5.0f;
            r.tap(c.taps[i].second, digit(c.taps[i].first));
            const bool centred = r.cam.x == 200.0f && r.cam.y == 300.0f;
            EXPECT_EQ(centred, c.centres[i]);
        }
    }
}

// --- Building shortcuts ---------------------------------------------------------------------

TEST(BuildingShortcuts, ShiftDigitSelectsTheFirstOwnBuildingOfItsKind) {
    const struct {
        const char* name;
        std::vector<Key> mods;
        int digit;
        std::optional<uint32_t> building;
        Ids selection;  // group 2 holds unit 1
    } cases[] = {
        {"Shift+1: Hematite", {Key::LeftShift}, 1, 21, {}},
        {"Shift+2 without a Squarracks: the recall of group 2 alone", {Key::RightShift}, 2, std::nullopt, {1}},
        {"Shift+3: the first own Triables, not the enemy's listed before it", {Key::LeftShift}, 3, 23, {}},
        {"Shift+4: Circhery", {Key::LeftShift}, 4, 24, {}},
        {"Ctrl+Shift+1 assigns instead", {Key::LeftShift, Key::LeftControl}, 1, std::nullopt, {}},
        {"digit alone recalls only", {}, 2, std::nullopt, {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InputRig r;
        r.add_unit(1, UnitType::Square, 0, {100, 100});
        // Seat 1's Triables is added first and must be skipped. Building 25 is a second own
        // Triables that loses to 23, the one listed earlier.
        r.add_building(20, BuildingKind::Triables, 1, {50, 50});
        r.add_building(21, BuildingKind::Hematite, 0, {400, 500});
        r.add_building(23, BuildingKind::Triables, 0, {700, 800});
        r.add_building(24, BuildingKind::Circhery, 0, {1000, 1100});
        r.add_building(25, BuildingKind::Triables, 0, {1700, 1800});
        // Group 2 holds unit 1. A Shift+2 that finds no Squarracks therefore leaves only the
        // recall's selection, while a shortcut that finds its building clears it.
        r.pc.control_groups[2] = {1};
        for (Key k : c.mods) r.hold(k);
        r.tap(1.0, digit(c.digit));
        EXPECT_EQ(r.pc.selected_building, c.building);
        EXPECT_EQ(r.pc.selected_units, c.selection);
        if (c.building) {
            const Building& b = *std::find_if(r.state.buildings.begin(), r.state.buildings.end(),
                                              [&](const Building& x) { return x.id == *c.building; });
            EXPECT_EQ(r.cam.x, b.pos.x);
            EXPECT_EQ(r.cam.y, b.pos.y);
            // Shortcut selections go through select_building, so they are never manual.
            EXPECT_FALSE(r.pc.manual_selection);
        } else {
            EXPECT_EQ(r.cam.x, 600.0f);
        }
    }
}

TEST(BuildingShortcuts, OnlyTheFirstPressedDigitCounts) {
    InputRig r;
    r.add_building(23, BuildingKind::Triables, 0, {700, 800});
    r.hold(Key::LeftShift);
    r.frame(1.0, 0, 0);
    // Digit3 is pressed before Digit1, but the table is walked from 1. Digit1 is found first,
    // there is no Hematite, and the step returns without reaching the Triables.
    press_key(r.ui.input, Key::Digit3, false);
    press_key(r.ui.input, Key::Digit1, false);  // Hematite, of which there is none
    r.run();
    EXPECT_EQ(r.pc.selected_building, std::nullopt);
}

// --- Left button ----------------------------------------------------------------------------

TEST(LeftButton, DragOfFivePixelsIsABox) {
    // Squared drags are compared with 25: 4.9² = 24.01 is a click, 5² = 25 is a box, 3² + 4² = 25
    // is a box, and 3² + 3.9² = 24.21 is a click.
    const struct { float dx, dy; bool box; } cases[] = {
        {4.9f, 0.0f, false}, {5.0f, 0.0f, true}, {0.0f, -4.9f, false}, {3.0f, 4.0f, true}, {3.0f, 3.9f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.dx << "," << c.dy);
        InputRig r;
        r.add_unit(1, UnitType::Square, 0, {500, 300});
        r.drag(1.0, {499, 300}, {499 + c.dx, 300 + c.dy});
        // Both select the unit; only a click remembers the type for a double click.
        EXPECT_EQ(r.pc.selected_units, (Ids{1}));
        EXPECT_EQ(r.pc.last_click_type.has_value(), !c.box);
    }
}

TEST(LeftButton, OnlyTheStrictViewBandCounts) {
    // Window 1,200 x 800: the band is 32 < y < 640.
    const struct { float press_y, release_y; bool selects; } cases[] = {
        {300, 300, true}, {32.5f, 32.5f, true}, {639.9f, 639.9f, true},
        {32, 300, false},   // a press on the top bar starts no drag
        {300, 32, false},   // a release on the top bar ends it without selecting
        {300, 640, false},  // on the bottom panel
        {640, 300, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.press_y << " -> " << c.release_y);
        InputRig r;
        // The unit sits at the release point, so a successful selection picks it. The earlier
        // selection {9} is what shows when nothing happened.
        r.add_unit(1, UnitType::Square, 0, {500, c.release_y});
        r.pc.selected_units = {9};
        r.drag(1.0, {500, c.press_y}, {500, c.release_y});
        EXPECT_EQ(r.pc.selected_units, c.selects ? Ids{1} : Ids{9});
        // Every release clears drag_start, whether or not it selected anything.
        EXPECT_FALSE(r.pc.drag_start.has_value());
    }
}

TEST(LeftButton, DegenerateWindowsSelectOnlyInsideTheirBand) {
    const struct { float w, h, y; bool selects; } cases[] = {
        {300, 200, 36, true},   // band 32 < y < 40
        {300, 200, 40, false},
        {300, 150, 20, false},  // no band at all
        {0, 0, 0, false},
        {4000, 3000, 2800, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " y " << c.y);
        InputRig r;
        r.ui.width = c.w;
        r.ui.height = c.h;
        // The unit is placed at the world point under the click for this window size, so only the
        // band decides the result.
        const Position at = screen_to_world(r.cam, {c.w / 2, c.y}, c.w, c.h);
        r.add_unit(1, UnitType::Square, 0, at);
        r.click(1.0, c.w / 2, c.y);
        EXPECT_EQ(r.pc.selected_units.contains(1), c.selects);
    }
}

TEST(LeftButton, NanOrHugeCursorNeverSelectsWrongly) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // With NaN in either coordinate the squared drag is NaN, which is not ≥ 25, so the release is
    // handled as a click and picks nothing. An x of ±1e30 with y 300 makes a box from 300 that
    // spans the unit. The empty result for 1e30 in both axes rests on that y lying outside the
    // view band.
    const struct { float x, y; bool box_reaches_unit; } cases[] = {
        {nan, 300, false}, {300, nan, false}, {1e30f, 300, true}, {-1e30f, 300, true}, {1e30f, 1e30f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
        InputRig r;
        r.add_unit(1, UnitType::Square, 0, {300, 300});
        r.add_unit(2, UnitType::Square, 1, {300, 300});
        r.click(1.0, c.x, c.y);
        EXPECT_TRUE(r.pc.selected_units.empty());
        EXPECT_EQ(r.pc.inspected, std::nullopt);
        r.drag(2.0, {300, 300}, {c.x, c.y});
        EXPECT_EQ(r.pc.selected_units, c.box_reaches_unit ? Ids{1} : Ids{});
    }
}

TEST(BoxSelection, ShiftAddsAndAPlainBoxReplaces) {
    InputRig r;
    r.add_unit(1, UnitType::Square, 0, {100, 100});
    r.add_unit(2, UnitType::Circle, 0, {200, 100});
    r.add_unit(3, UnitType::Square, 1, {150, 100});  // not ours
    r.add_unit(4, UnitType::Square, 0, {600, 600});
    r.pc.selected_units = {4};
    r.pc.selected_building = 30;
    r.pc.inspected = 3;
    r.hold(Key::LeftShift);
    // Shift adds units 1 and 2 to {4}, while seat 1's unit 3 inside the box is skipped. The
    // building and the inspection are cleared anyway.
    r.drag(1.0, {90, 90}, {210, 110});
    EXPECT_EQ(r.pc.selected_units, (Ids{1, 2, 4}));
    EXPECT_EQ(r.pc.selected_building, std::nullopt);
    EXPECT_EQ(r.pc.inspected, std::nullopt);
    EXPECT_TRUE(r.pc.manual_selection);

    r.let_go(Key::LeftShift);
    r.drag(2.0, {210, 110}, {150, 90});  // corners in any order, edges included
    // Unit 1 at x 100 lies left of the box's edge at 150, so the plain box replaces the selection
    // with 2 alone.
    EXPECT_EQ(r.pc.selected_units, (Ids{2}));
}

TEST(BoxSelection, AnEnemyOnlyBoxInspectsAUnitThenAStarNeverABuilding) {
    const struct {
        const char* name;
        bool enemy_unit, star, shift;
        std::optional<uint32_t> inspected;
    } cases[] = {
        {"first enemy unit in list order", true, true, false, 3},
        {"star when no enemy unit", false, true, false, 7},
        {"buildings are not inspected", false, false, false, std::nullopt},
        {"Shift never inspects", true, true, true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InputRig r;
        if (c.enemy_unit) {
            // Seat 1's unit 3 is added before seat 2's unit 2, so list order, not id, decides that
            // 3 is inspected.
            r.add_unit(3, UnitType::Square, 1, {150, 100});
            r.add_unit(2, UnitType::Square, 2, {160, 100});
        }
        if (c.star) r.add_star(7, {120, 100});
        // An enemy building lies inside every box, yet no case inspects it.
        r.add_building(8, BuildingKind::Squarracks, 1, {130, 100});
        if (c.shift) r.hold(Key::LeftShift);
        r.drag(1.0, {100, 90}, {200, 110});
        EXPECT_EQ(r.pc.inspected, c.inspected);
        EXPECT_TRUE(r.pc.selected_units.empty());
        EXPECT_TRUE(r.pc.manual_selection);  // an empty box leaves an empty manual selection
    }
}

TEST(ClickSelection, OwnBuildingRadiusIsTheLargerOfTwentyFivePixelsAndTwentyFiveUnits) {
    // The radius is max(25 / zoom, 25) world units: 25 at zoom 1, 50 at 0.5 and 500 at 0.05.
    const struct { float zoom, distance; bool selects; } cases[] = {
        {1.0f, 25.0f, true}, {1.0f, 25.5f, false},
        {0.5f, 49.9f, true}, {0.5f, 50.1f, false},   // 25 / 0.5
        {0.05f, 499.0f, true}, {0.05f, 501.0f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "zoom " << c.zoom << " distance " << c.distance);
        InputRig r;
        r.cam = Camera{1250, 1250, c.zoom, 160};
        r.add_building(5, BuildingKind::Hematite, 0, {1250 + c.distance, 1250});
        // Clicking on the camera centre's screen point makes the building's offset purely a world
        // distance.
        const ScreenPoint at = world_to_screen(r.cam, {1250, 1250}, 1200, 800);
        r.click(1.0, at.x, at.y);
        EXPECT_EQ(r.pc.selected_building == 5u, c.selects);
    }
}

TEST(ClickSelection, OwnBuildingWinsOverANearerOwnUnit) {
    InputRig r;
    // The unit is 1 away and the building 20, but buildings are searched first, and the stale
    // Square type must be cleared.
    r.add_unit(1, UnitType::Square, 0, {301, 300});
    r.add_building(5, BuildingKind::Squarracks, 0, {320, 300});
    r.pc.last_click_type = UnitType::Square;
    r.click(1.0, 300, 300);
    EXPECT_EQ(r.pc.selected_building, 5u);
    EXPECT_TRUE(r.pc.selected_units.empty());
    EXPECT_FALSE(r.pc.last_click_type.has_value());
    EXPECT_FALSE(r.pc.manual_selection);
}

TEST(ClickSelection, UnitRadiusAndTies) {
    const struct {
        const char* name;
        float zoom;
        std::vector<std::pair<uint32_t, float>> units;  // id, x offset from the click
        // The unit radius is 10 at zoom 1 and 15 at zooms 0.5 and 0.05. In the tie cases, 5 beats
        // 6, and at equal distances the unit added first wins.
        Ids selection;
    } cases[] = {
        {"zoom 1: 10 units", 1.0f, {{1, 10.0f}}, {1}},
        {"zoom 1: beyond 10", 1.0f, {{1, 10.1f}}, {}},
        {"zoom 0.5: 15 units", 0.5f, {{1, 14.9f}}, {1}},
        {"zoom 0.05: still 15", 0.05f, {{1, 15.5f}}, {}},
        {"nearer wins", 1.0f, {{1, 6.0f}, {2, -5.0f}}, {2}},
        {"equal distance: listed first", 1.0f, {{2, 5.0f}, {1, -5.0f}}, {2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InputRig r;
        r.cam = Camera{1250, 1250, c.zoom, 160};
        for (const auto& [id, dx] : c.units) r.add_unit(id, UnitType::Square, 0, {1250 + dx, 1250});
        const ScreenPoint at = world_to_screen(r.cam, {1250, 1250}, 1200, 800);
        r.click(1.0, at.x, at.y);
        EXPECT_EQ(r.pc.selected_units, c.selection);
    }
}

TEST(ClickSelection, ModifiersRemoveOrToggle) {
    const struct {
        const char* name;
        std::vector<Key> mods;
        Ids before;
        Ids after;
    } cases[] = {
        {"plain: the unit alone", {}, {2, 3}, {1}},
        {"Ctrl removes", {Key::LeftControl}, {1, 2}, {2}},
        {"Ctrl on an unselected unit leaves the rest", {Key::RightControl}, {2}, {2}},
        {"Shift adds", {Key::LeftShift}, {2}, {1, 2}},
        {"Shift removes", {Key::RightShift}, {1, 2}, {2}},
        {"Ctrl+Shift toggles, it does not remove only", {Key::LeftControl, Key::LeftShift}, {2}, {1, 2}},
        {"Ctrl+Shift toggles off", {Key::LeftControl, Key::LeftShift}, {1, 2}, {2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InputRig r;
        r.add_unit(1, UnitType::Square, 0, {300, 300});
        r.add_unit(2, UnitType::Square, 0, {500, 300});
        r.add_unit(3, UnitType::Square, 0, {500, 400});
        r.pc.selected_units = c.before;
        // inspected is set so that each case also shows that an own-unit click clears it.
        r.pc.inspected = 40;
        for (Key k : c.mods) r.hold(k);
        r.click(1.0, 300, 300);
        EXPECT_EQ(r.pc.selected_units, c.after);
        // Every branch, Ctrl removal included, records the type and the time.
        EXPECT_EQ(r.pc.last_click_type, UnitType::Square);
        EXPECT_EQ(r.pc.last_click_time, 1.0);
        EXPECT_TRUE(r.pc.manual_selection);
        EXPECT_EQ(r.pc.inspected, std::nullopt);
    }
}

TEST(ClickSelection, DoubleClickSelectsEveryOwnUnitOfTheTypeInTheWindow) {
    const struct {
        const char* name;
        double second_click;
        Position second_at;
        bool shift;
        Ids want;
    } cases[] = {
        // Unit 2 is another Square, 5 a Square on the bottom panel, 6 a Square off screen.
        {"same type within 0.35 s, another unit", 0.84, {500, 300}, false, {1, 2, 5}},
        {"exactly 0.35 s is too late", 0.85, {500, 300}, false, {2}},
        {"another type is a plain click", 0.6, {700, 300}, false, {3}},
        {"Shift toggles instead", 0.6, {500, 300}, true, {1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InputRig r;
        r.add_unit(1, UnitType::Square, 0, {300, 300});
        r.add_unit(2, UnitType::Square, 0, {500, 300});
        r.add_unit(3, UnitType::Circle, 0, {700, 300});
        r.add_unit(4, UnitType::Square, 1, {320, 300});
        // Unit 5 sits exactly on the corner of the 1,200 x 800 window, and the window test is
        // inclusive, so it is taken even on the bottom panel. Unit 6 at x 1201 is one pixel
        // outside.
        r.add_unit(5, UnitType::Square, 0, {1200, 800});
        r.add_unit(6, UnitType::Square, 0, {1201, 300});
        // The first click at 0.5 records Square. A second at 0.84 is 0.34 later and counts as a
        // double click; one at 0.85 is 0.35 later and does not.
        r.click(0.5, 300, 300);
        if (c.shift) r.hold(Key::LeftShift);
        r.click(c.second_click, c.second_at.x, c.second_at.y);
        EXPECT_EQ(r.pc.selected_units, c.want);
    }
}

TEST(ClickSelection, InspectSearchReplacesOnlyWhenStrictlyNearer) {
    const struct {
        const char* name;
        float unit_dx, building_dx, star_dx;
        std::optional<uint32_t> want;
    } cases[] = {
        {"unit and building equally near: the unit, searched first", 8, -8, 30, 2},
        {"building strictly nearer", 8, 7, 30, 3},
        {"star strictly nearer than both", 8, 20, 1, 4},
        {"star as near as the building: the building", 40, 20, -20, 3},
        {"unit beyond 10: the building", 10.5f, 24, 60, 3},
        {"nothing in reach", 11, 26, 37, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InputRig r;
        r.add_unit(1, UnitType::Square, 0, {1000, 1000});  // own and far: not hit
        r.add_unit(2, UnitType::Circle, 1, {300 + c.unit_dx, 300});
        r.add_building(3, BuildingKind::Circhery, 2, {300 + c.building_dx, 300});
        r.add_star(4, {300 + c.star_dx, 300});
        r.pc.selected_units = {1};
        r.pc.selected_building = 7;
        // A stale type and a selected building are cleared by the inspect path even when nothing
        // is found.
        r.pc.last_click_type = UnitType::Square;
        r.click(1.0, 300, 300);
        EXPECT_EQ(r.pc.inspected, c.want == 0 ? std::nullopt : c.want);
        EXPECT_TRUE(r.pc.selected_units.empty());
        EXPECT_EQ(r.pc.selected_building, std::nullopt);
        EXPECT_FALSE(r.pc.last_click_type.has_value());
        EXPECT_TRUE(r.pc.manual_selection);
    }
}

TEST(ClickSelection, ArmedModesWithoutASelectionFallThroughToAClickThatDisarms) {
    InputRig r;
    r.pc.attack_move_armed = true;
    r.pc.patrol_armed = true;
    // Both modes are armed with no selection, so the release skips the orders and click_select
    // reaches inspect_at, which disarms both.
    r.click(1.0, 300, 300);
    EXPECT_FALSE(r.pc.attack_move_armed || r.pc.patrol_armed);
    EXPECT_TRUE(r.pc.pending.empty());
}

TEST(ClickSelection, ShiftClickOnNothingOwnChangesNothing) {
    InputRig r;
    r.add_unit(2, UnitType::Circle, 1, {300, 300});
    r.pc.selected_units = {1};
    r.pc.inspected = 9;
    r.hold(Key::LeftShift);
    // With Shift held and no own unit in reach, click_select returns before inspect_at, so the
    // enemy under the cursor is not inspected.
    r.click(1.0, 300, 300);
    EXPECT_EQ(r.pc.selected_units, (Ids{1}));
    EXPECT_EQ(r.pc.inspected, 9u);
}

TEST(ClickSelection, AnEnemyInFogCanBeInspected) {
    InputRig r;
    // inspect_at makes no visibility test of its own; it takes candidates straight from the view's
    // lists.
    r.state.fog[0].assign(125 * 125, 0);
    r.add_unit(2, UnitType::Circle, 1, {300, 300});
    r.click(1.0, 300, 300);
    EXPECT_EQ(r.pc.inspected, 2u);
}

}  // namespace
}  // namespace quill
