/*
 * Tests the controller's per-frame upkeep against a small match built from the shared state
 * fixture: id pruning, the three selection modes of update_selection_view, a unit changing owner,
 * a different controlled seat, and the feedback timers counting down.
 */
#include "control/player_controller.h"

#include <gtest/gtest.h>

#include "sim/state_test_fixture.h"
#include "view/local_view.h"

namespace quill {
namespace {

using Ids = std::set<uint32_t>;

// Player 0 owns units 1, 3 and 4 and building 10; player 1 owns unit 2 and building 11. Unit 3
// comes first in the list, so units[0] is unit 3.
GameState match_with_units() {
    GameState s = test::empty_state();
    s.units = {test::unit(3, UnitType::Square, 0, {100, 100}), test::unit(1, UnitType::Circle, 0, {110, 100}),
               test::unit(2, UnitType::Square, 1, {120, 100}), test::unit(4, UnitType::Catapult, 0, {130, 100})};
    s.buildings = {test::building(10, BuildingKind::Squarracks, 0, {300, 300}),
                   test::building(11, BuildingKind::Hematite, 1, {900, 900})};
    return s;
}

TEST(RetainExistingIds, KeepsOnlyTheSharedIds) {
    Ids ids{1, 2, 3, 9};
    retain_existing_ids(ids, {2, 3, 4});
    EXPECT_EQ(ids, (Ids{2, 3}));
    retain_existing_ids(ids, {});
    EXPECT_TRUE(ids.empty());
}

TEST(UpdateSelectionView, Cases) {
    // Each row gives the selected building and unit ids before one update and the expected ones
    // after; id 99 and building 12 exist nowhere in the match.
    const struct {
        const char* name;
        std::optional<uint32_t> building;  // selected before
        bool manual;
        Ids before;
        std::optional<uint32_t> building_after;
        Ids after;
    } cases[] = {
        {"automatic: every own unit", std::nullopt, false, {}, std::nullopt, {1, 3, 4}},
        {"automatic drops a stale pick", std::nullopt, false, {2, 99}, std::nullopt, {1, 3, 4}},
        {"manual: pruned to living own units, nothing added", std::nullopt, true, {3, 2, 99}, std::nullopt, {3}},
        {"manual and all dead stays empty", std::nullopt, true, {98, 99}, std::nullopt, {}},
        {"own building kept, units untouched", 10u, false, {2, 99}, 10u, {2, 99}},
        {"destroyed building, automatic: every own unit", 12u, false, {}, std::nullopt, {1, 3, 4}},
        {"enemy building is not kept", 11u, true, {3}, std::nullopt, {3}},
    };
    const GameState state = match_with_units();
    const LocalGameView view(state);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh controller per case keeps the default controlled seat 0.
        PlayerController pc;
        pc.selected_building = c.building;
        pc.manual_selection = c.manual;
        pc.selected_units = c.before;
        update_selection_view(pc, view);
        EXPECT_EQ(pc.selected_building, c.building_after);
        EXPECT_EQ(pc.selected_units, c.after);
    }
}

TEST(UpdateSelectionView, AUnitThatChangesHandsLeavesAManualSelection) {
    GameState state = match_with_units();
    PlayerController pc;
    pc.manual_selection = true;
    pc.selected_units = {1, 3};
    // Moves unit 3 to player 1, so the manual selection of 1 and 3 shrinks to 1.
    state.units[0].owner = 1;  // unit 3
    update_selection_view(pc, LocalGameView(state));
    EXPECT_EQ(pc.selected_units, (Ids{1}));
}

TEST(UpdateSelectionView, AnotherControlledSeat) {
    const GameState state = match_with_units();
    PlayerController pc;
    pc.controlled_player = 1;
    // With seat 1 controlled and no manual selection, only unit 2 is selected.
    update_selection_view(pc, LocalGameView(state));
    EXPECT_EQ(pc.selected_units, (Ids{2}));
}

TEST(ControllerTimers, CountDownAndExpire) {
    // Every case starts from a 0.5 s marker, a 2 s focus fire and one flash slot at 0.3; a frame
    // of 0.1 leaves that slot at 0.2, 0.5 brings the marker to exactly zero, and 2.0 ends the
    // focus fire too.
    const struct {
        float frame_time;
        bool marker_left, focus_left;
        std::array<float, 4> flash;
    } cases[] = {
        {0.1f, true, true, {0.2f, 0.0f, 0.0f, 0.0f}},
        {0.3f, true, true, {0.0f, 0.0f, 0.0f, 0.0f}},
        {0.5f, false, true, {0.0f, 0.0f, 0.0f, 0.0f}},  // at 0 the marker goes
        {2.0f, false, false, {0.0f, 0.0f, 0.0f, 0.0f}},
        {0.0f, true, true, {0.3f, 0.0f, 0.0f, 0.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame_time);
        PlayerController pc;
        pc.click_marker = ClickMarker{{5, 5}, 0.5f, true};
        pc.focus_fire = FocusFire{7, 2.0f};
        pc.upgrade_flash = {0.3f, 0.0f, 0.0f, 0.0f};
        tick_controller_timers(pc, c.frame_time);
        EXPECT_EQ(pc.click_marker.has_value(), c.marker_left);
        EXPECT_EQ(pc.focus_fire.has_value(), c.focus_left);
        for (size_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(pc.upgrade_flash[i], c.flash[i]) << "slot " << i;
    }
}

}  // namespace
}  // namespace quill
