/*
 * Drives handle_spectator_clicks through an InputRig. Each test places entities and sets stale
 * controller state, then moves the mouse with frame, presses or releases the left button and calls
 * run_viewer once per frame. The cases cover box selection by owner group and its tie rule, and
 * click inspection of the nearest entity. They also cover the two ways a gesture is dropped: a
 * release over the panel and a press on the top bar.
 */
#include "control/spectator_clicks.h"

#include <gtest/gtest.h>

#include "control/input_test_support.h"

namespace quill {
namespace {

using testing_input::InputRig;
using Ids = std::set<uint32_t>;

TEST(SpectatorClicks, BoxKeepsTheLargestOwnerGroupTheLaterMetOnTies) {
    const struct {
        const char* name;
        // Red goes in first, so when the counts are equal blue is the later-met group and wins.
        int red, blue;  // red (seat 1) units are listed first
        Ids want;
    } cases[] = {
        {"three and three: the later-met blue", 3, 3, {20, 21, 22}},
        {"three red, four blue", 3, 4, {20, 21, 22, 23}},
        {"four red, three blue", 4, 3, {10, 11, 12, 13}},
        {"red only", 2, 0, {10, 11}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InputRig r;
        // Red units sit at y 100 and blue at y 150, 10 px apart from x 100; the box from (90, 90)
        // to (200, 160) holds up to four of each.
        for (int i = 0; i < c.red; ++i) r.add_unit(10 + i, UnitType::Square, 1, {100.0f + i * 10, 100});
        for (int i = 0; i < c.blue; ++i) r.add_unit(20 + i, UnitType::Circle, 0, {100.0f + i * 10, 150});
        r.add_unit(30, UnitType::Square, 2, {900, 500});  // outside the box
        // Stale inspection, building and manual flag, which the box must clear.
        r.pc.inspected = 5;
        r.pc.selected_building = 6;
        r.pc.manual_selection = true;
        // The press frame and the release frame are far apart, so the gesture is a box.
        r.frame(1.0, 90, 90);
        press_button(r.ui.input, MouseButton::Left);
        r.run_viewer();
        r.frame(1.1, 200, 160);
        release_button(r.ui.input, MouseButton::Left);
        r.run_viewer();
        EXPECT_EQ(r.pc.selected_units, c.want);
        EXPECT_EQ(r.pc.inspected, std::nullopt);
        EXPECT_EQ(r.pc.selected_building, std::nullopt);
        EXPECT_FALSE(r.pc.manual_selection);
        // A viewer never queues orders.
        EXPECT_TRUE(r.pc.pending.empty());
    }
}

TEST(SpectatorClicks, ClickInspectsTheNearestBuildingsWinTies) {
    const struct {
        const char* name;
        // Offsets along x from the click at (300, 300). The cases bound the reach at the rig's
        // zoom: a building 24 away is picked and one 26 away is not. A unit 7 or 8 away is picked
        // and one 11 away is not, so in the third case the star at 20 wins over the nearer unit. A
        // star 20 away is picked and one 37 away is not.
        float building_dx, unit_dx, star_dx;
        std::optional<uint32_t> want;
    } cases[] = {
        {"equal distance: the building", 8, -8, 100, 1},
        {"unit strictly nearer", 8, 7, 100, 2},
        {"star strictly nearer", 30, 11, 20, 3},
        {"own seat's building counts too", 24, 100, 100, 1},
        {"empty ground", 26, 11, 37, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InputRig r;
        r.add_building(1, BuildingKind::Hematite, 0, {300 + c.building_dx, 300});
        r.add_unit(2, UnitType::Square, 1, {300 + c.unit_dx, 300});
        r.add_star(3, {300 + c.star_dx, 300});
        r.pc.selected_units = {2};
        r.pc.selected_building = 1;
        r.pc.attack_move_armed = r.pc.patrol_armed = r.pc.manual_selection = true;
        r.pc.inspected = 99;
        // Press and release in the same frame at the same point: distance 0, so the gesture is a
        // click.
        r.frame(1.0, 300, 300);
        press_button(r.ui.input, MouseButton::Left);
        release_button(r.ui.input, MouseButton::Left);
        r.run_viewer();
        EXPECT_EQ(r.pc.inspected, c.want);
        EXPECT_TRUE(r.pc.selected_units.empty());
        EXPECT_EQ(r.pc.selected_building, std::nullopt);
        EXPECT_FALSE(r.pc.attack_move_armed || r.pc.patrol_armed || r.pc.manual_selection);
    }
}

// The release lands at y 700 over the bottom panel, outside the view band. The gesture is dropped,
// but drag_start is still cleared.
TEST(SpectatorClicks, ADragReleasedOverThePanelSelectsAndClearsNothing) {
    InputRig r;
    r.add_unit(1, UnitType::Square, 1, {300, 300});
    r.pc.selected_units = {7};
    r.pc.inspected = 8;
    r.frame(1.0, 250, 250);
    press_button(r.ui.input, MouseButton::Left);
    r.run_viewer();
    ASSERT_TRUE(r.pc.drag_start.has_value());
    // The mouse moves from (250, 250) to (350, 700), well past the 5 px click threshold.
    r.frame(1.1, 350, 700);
    release_button(r.ui.input, MouseButton::Left);
    r.run_viewer();
    EXPECT_EQ(r.pc.selected_units, (Ids{7}));
    EXPECT_EQ(r.pc.inspected, 8u);
    EXPECT_FALSE(r.pc.drag_start.has_value());
}

// The press at y 32 is on the top bar, so no drag_start is set and the later release in the view
// finds nothing to end.
TEST(SpectatorClicks, APressOnTheTopBarStartsNoDrag) {
    InputRig r;
    r.add_unit(1, UnitType::Square, 1, {300, 300});
    r.pc.inspected = 8;
    r.frame(1.0, 300, 32);
    press_button(r.ui.input, MouseButton::Left);
    r.run_viewer();
    r.frame(1.1, 300, 300);
    release_button(r.ui.input, MouseButton::Left);
    r.run_viewer();
    EXPECT_EQ(r.pc.inspected, 8u);
}

}  // namespace
}  // namespace quill
