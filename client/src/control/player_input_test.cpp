/*
 * Tests that handle_player_input runs its steps in a fixed order within one frame, and that odd
 * positions coming from a view do no harm. Each test builds an InputRig and sets selection, groups
 * or armed modes directly on its controller. It then feeds one or more frames of key and button
 * events and checks the selection, the pending orders, the hover flag and the camera. The
 * frame-order tests put two inputs in one frame whose outcome depends on which step runs first.
 */
#include "control/player_input.h"

#include <gtest/gtest.h>

#include <limits>

#include "control/input_test_support.h"

namespace quill {
namespace {

using testing_input::InputRig;
using Ids = std::set<uint32_t>;

// Each step sees what the steps before it changed within the same frame.

TEST(FrameOrder, ShiftDigitRecallsTheGroupThenTheShortcutReplacesIt) {
    InputRig r;
    r.add_unit(1, UnitType::Square, 0, {100, 100});
    r.add_building(5, BuildingKind::Squarracks, 0, {700, 500});
    r.pc.control_groups[2] = {1};
    // With Shift held, 2 fires both the group recall, which has no Shift test, and the Squarracks
    // shortcut. The shortcut runs second, and its select_building clears the recalled unit.
    r.hold(Key::LeftShift);
    r.tap(1.0, Key::Digit2);
    EXPECT_EQ(r.pc.selected_building, 5u);
    EXPECT_TRUE(r.pc.selected_units.empty());
    EXPECT_EQ(r.pc.last_group_recall->group, 2);  // the recall did happen
}

TEST(FrameOrder, AnArmedLeftReleaseGoesBeforeTheRightClick) {
    InputRig r;
    r.add_unit(1, UnitType::Square, 0, {100, 100});
    r.pc.selected_units = {1};
    r.pc.patrol_armed = true;
    r.frame(2.0, 400, 300);
    press_button(r.ui.input, MouseButton::Left);
    r.run();
    // Press and release fall in separate frames so that drag_start survives between them. The
    // patrol target is the release point at 420, not the press at 400.
    r.frame(2.1, 420, 300);
    release_button(r.ui.input, MouseButton::Left);
    press_button(r.ui.input, MouseButton::Right);
    r.run();
    // handle_left_button runs before handle_right_button, so the Patrol is queued first, and the
    // right click still finds unit 1 selected.
    const std::vector<PlayerCommand> want{PlayerCommand{0, Command::Patrol{1, {420, 300}}},
                                          PlayerCommand{0, Command::MoveGroup{{1}, {420, 300}}}};
    EXPECT_EQ(r.pc.pending, want);
}

TEST(FrameOrder, HoverSeesTheSelectionMadeByThisFramesClick) {
    InputRig r;
    r.see_everything();
    r.add_unit(1, UnitType::Square, 0, {300, 300});
    r.add_unit(2, UnitType::Circle, 1, {305, 300});
    // The click selects unit 1 in handle_left_button. update_hover_flag runs later in the same
    // frame and already sees that selection when it looks at the enemy 5 px away.
    r.click(1.0, 300, 300);
    EXPECT_EQ(r.pc.selected_units, (Ids{1}));
    EXPECT_TRUE(r.pc.hover_enemy);
}

TEST(FrameOrder, TheJumpToBaseComesAfterTheRightClicksTarget) {
    InputRig r;
    r.add_unit(1, UnitType::Square, 0, {100, 100});
    r.add_building(5, BuildingKind::Squarracks, 0, {2000, 2000});
    r.pc.selected_units = {1};
    // The jump to base runs last. So the right click maps 800, 500 through the camera as it was at
    // the frame's start, not the one moved to 2000.
    r.frame(1.0, 800, 500);
    press_key(r.ui.input, r.key_of(KeyAction::JumpToOwnBase), false);
    press_button(r.ui.input, MouseButton::Right);
    r.run();
    ASSERT_EQ(r.pc.pending.size(), 1u);
    EXPECT_EQ(r.pc.pending[0], (PlayerCommand{0, Command::MoveGroup{{1}, {800, 500}}}));
    EXPECT_EQ(r.cam.x, 2000.0f);

    // The hover flag, too, is worked out under the camera of the frame's start.
    r.see_everything();
    r.add_unit(9, UnitType::Circle, 1, {800, 500});
    r.cam = testing_input::identity_camera();
    r.frame(2.0, 800, 500);
    press_key(r.ui.input, r.key_of(KeyAction::JumpToOwnBase), false);
    r.run();
    EXPECT_TRUE(r.pc.hover_enemy);
}

TEST(FrameOrder, UnitKeysActOnTheSelectionBeforeThisFramesClick) {
    InputRig r;
    r.add_unit(1, UnitType::Square, 0, {300, 300});
    r.add_unit(2, UnitType::Square, 0, {600, 300});
    r.pc.selected_units = {2};
    r.frame(1.0, 300, 300);
    // The unit order keys run before the left button. Halt therefore goes to the old selection
    // {2}, and only afterwards does the click replace it with {1}.
    press_key(r.ui.input, r.key_of(KeyAction::Halt), false);
    press_button(r.ui.input, MouseButton::Left);
    release_button(r.ui.input, MouseButton::Left);
    r.run();
    EXPECT_EQ(r.pc.pending, (std::vector<PlayerCommand>{PlayerCommand{0, Command::HaltGroup{{2}}}}));
    EXPECT_EQ(r.pc.selected_units, (Ids{1}));
}

TEST(FrameOrder, GroupRecallThenUnitKeysActOnTheRecalledUnits) {
    InputRig r;
    r.add_unit(1, UnitType::Square, 0, {100, 100});
    r.add_unit(2, UnitType::Square, 0, {120, 100});
    r.pc.selected_units = {2};
    r.pc.control_groups[7] = {1};
    r.frame(1.0, 0, 0);
    // The recall runs first in the frame, so Halt reaches the recalled unit 1 instead of the
    // previously selected 2.
    press_key(r.ui.input, Key::Digit7, false);
    press_key(r.ui.input, r.key_of(KeyAction::Halt), false);
    r.run();
    EXPECT_EQ(r.pc.pending, (std::vector<PlayerCommand>{PlayerCommand{0, Command::HaltGroup{{1}}}}));
}

TEST(FrameOrder, OrdersCarryTheControlledSeat) {
    InputRig r;
    // With seat 3 controlled, the ownership tests and the seat stamped on each order both follow
    // it.
    r.pc.controlled_player = 3;
    r.add_unit(1, UnitType::Square, 3, {100, 100});
    r.add_unit(2, UnitType::Square, 0, {300, 300});
    r.pc.selected_units = {1};
    r.right_click(1.0, 300, 300);  // seat 0's unit is an enemy here
    EXPECT_EQ(r.pc.pending, (std::vector<PlayerCommand>{PlayerCommand{3, Command::AttackUnit{1, 2}}}));
}

// What a remote view can carry: NaN or huge positions are never picked, boxed or hovered, and a
// camera centred on them lands back on the map at the next clamp.
TEST(BadPositions, NanAndHugeEntityPositionsArePickedByNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    InputRig r;
    r.see_everything();
    r.add_unit(1, UnitType::Square, 0, {300, 300});
    // Any comparison with NaN is false, and 1e30 maps far outside the window, so none of these can
    // fall inside a box or a pick radius.
    r.add_unit(2, UnitType::Square, 0, {nan, 300});
    r.add_unit(3, UnitType::Circle, 1, {nan, nan});
    r.add_unit(4, UnitType::Circle, 1, {1e30f, 300});
    r.add_building(5, BuildingKind::Squarracks, 1, {nan, 300});
    r.add_star(6, {300, 1e30f});
    r.drag(1.0, {40, 40}, {1190, 630});  // the whole view band
    EXPECT_EQ(r.pc.selected_units, (Ids{1}));
    r.right_click(2.0, 300, 300);
    EXPECT_EQ(r.pc.pending, (std::vector<PlayerCommand>{PlayerCommand{0, Command::MoveGroup{{1}, {300, 300}}}}));
    EXPECT_FALSE(r.pc.hover_enemy);
    r.click(3.0, 700, 300);  // nothing in reach: inspects nothing
    EXPECT_EQ(r.pc.inspected, std::nullopt);

    // The double tap centres on the mean: x is (300 + NaN) / 2, which is NaN, and y is (300 + 300)
    // / 2 = 300. clamp_camera is expected to bring the NaN back to 0.
    r.pc.control_groups[1] = {1, 2};
    r.tap(4.0, Key::Digit1);
    r.tap(4.1, Key::Digit1);
    clamp_camera(r.cam);
    EXPECT_EQ(r.cam.x, 0.0f);
    EXPECT_EQ(r.cam.y, 300.0f);
}

}  // namespace
}  // namespace quill
