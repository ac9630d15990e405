/*
 * Checks two rules of match building, under a fixture whose HOME is a temporary folder. The first
 * test fills a quick-start match with session state (speed, pots, eliminations, selection, queued
 * orders, the folded panel and a profiled tick), restarts it, and checks what restart_match resets
 * against what it keeps. The second test shows that take_match_replay gives nothing for an
 * unrecorded quick start. For a recording match lacking terrain settings, it still ends the
 * recording and clears scenario_cfg.
 */
#include "local/match_build.h"

#include <gtest/gtest.h>

#include "local/match_replay.h"
#include "local/temp_home_test_support.h"

namespace quill {
namespace {

using Slot = PlayerSlotType;

class MatchBuild : public testing_local::TempHomeTest {};

TEST_F(MatchBuild, RestartKeepsTheSessionAndStartsAFreshStandardMatch) {
    const std::vector<Slot> slots = {Slot::Human{}, Slot::SimpleAi{}, Slot::SimpleAi{}};
    // Stress Test is used because its construction places units, so their absence after the
    // restart shows the game was rebuilt.
    InGameState s = build_quick_start_match(slots, ScenarioPreset::StressTest, 9);
    s.speed = 8.0;
    s.tick_accumulator = 0.7;
    s.pots = std::vector<Pot>{{{0}, 100}};
    s.elimination_order = {2};
    s.alive = {true, true, false};
    s.controller.selected_units = {4, 5};
    s.controller.manual_selection = true;
    s.controller.pending.push_back(PlayerCommand{0, Command::HaltUnit{4}});
    s.show_folded = true;
    // One profiled tick gives the profiler something for the restart to clear.
    s.perf.add_tick(s.game.tick_profiled());

    restart_match(s);
    // A game built directly on the same seed and seat count, with Standard terrain, is the
    // reference for the checksum.
    const GameState fresh =
        GameState::new_with_terrain_config(9, 3, terrain_cfg(ScenarioPreset::Standard), 2500.0f, 2500.0f);
    EXPECT_EQ(s.game.checksum(), fresh.checksum());
    EXPECT_EQ(s.game.win_condition, WinCondition::DestroyMilitaryBuildings);
    EXPECT_TRUE(s.game.units.empty());  // the Stress Test's squares are gone
    EXPECT_FALSE(s.game.is_recording());
    EXPECT_EQ(s.perf.ticks_recorded, 0u);
    EXPECT_EQ(s.tick_accumulator, 0.0);
    EXPECT_EQ(s.alive, (std::vector<bool>{true, true, true}));
    EXPECT_TRUE(s.elimination_order.empty());
    EXPECT_TRUE(s.controller.selected_units.empty());
    EXPECT_FALSE(s.controller.manual_selection);
    EXPECT_TRUE(s.controller.pending.empty());
    EXPECT_EQ(s.speed, 8.0);
    EXPECT_EQ(s.pots->size(), 1u);
    EXPECT_TRUE(s.show_folded);
    EXPECT_TRUE(s.controller.local_humans[0]);
}

TEST_F(MatchBuild, OnlyARecordingMatchWithItsSettingsGivesAReplay) {
    const std::vector<Slot> slots = {Slot::SimpleAi{}, Slot::SimpleAi{}};
    // A quick start never starts recording, so there is no replay.
    InGameState quick = build_quick_start_match(slots, ScenarioPreset::MicroCombat, 1);
    EXPECT_FALSE(take_match_replay(quick).has_value());

    InGameState missing = build_quick_start_match(slots, ScenarioPreset::Standard, 1);
    missing.game.start_recording();
    missing.scenario_cfg = ScenarioConfig{};  // no terrain settings: nothing written
    EXPECT_FALSE(take_match_replay(missing).has_value());
    EXPECT_FALSE(missing.game.is_recording());
    EXPECT_FALSE(missing.scenario_cfg.has_value());
}

}  // namespace
}  // namespace quill
