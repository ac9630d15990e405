/*
 * Checks replay playback against a match recorded by the game itself: record_match plays a short
 * two-seat match with recording on and packs its log and checksums into a ReplayData. The tests
 * verify an unchanged replay, a replay with one changed command, step_replay's per-tick frame
 * submission, both lookup paths of recorded_checksum, divergence_line's text, and both ways
 * rebuild_replay_match builds its starting state.
 */
#include "io/replay_playback.h"

#include <gtest/gtest.h>

#include "sim/scenario_preset.h"

namespace quill {
namespace {

// Equal to the world size playback rebuilds with, so maps built here match rebuilt ones.
constexpr float WORLD = 2500.0f;

// A short recorded match: seat 0 switches a production building off and on, seat 1 upgrades.
ReplayData record_match(uint64_t seed, uint32_t ticks) {
    GameState state = GameState::new_with_terrain_config(seed, 2, terrain_cfg(ScenarioPreset::Standard), WORLD, WORLD);
    // Recording starts before the first tick, so the commands of ticks 5 and 300 are logged.
    state.start_recording();
    for (uint32_t t = 0; t < ticks; ++t) {
        if (t == 5) state.submit_commands({PlayerCommand{0, Command::ToggleSpawn{0, false}}});
        // A second submission in the same tick becomes its own frame at tick 5.
        if (t == 5) state.submit_commands({PlayerCommand{1, Command::Upgrade{8, UpgradeType::SpawnRate}}});
        if (t == 300) state.submit_commands({PlayerCommand{0, Command::ToggleSpawn{0, true}}});
        state.tick();
    }
    ChecksumLog checksums = state.take_checksums();
    CommandLog log = state.take_recording().value();
    return ReplayData::from_log(seed, terrain_cfg(ScenarioPreset::Standard), ScenarioConfig{}, {0, 0}, {0, 0}, {}, 2,
                                {}, {{"scenario", "Standard"}}, std::move(log), std::move(checksums));
}

TEST(ReplayPlayback, UnchangedReplayVerifiesEveryChecksum) {
    const ReplayData r = record_match(7, 480);
    // One checksum every 24 ticks over 480 ticks: 480 / 24 = 20, at ticks 24 through 480.
    ASSERT_EQ(r.checksums.size(), 20u);
    ASSERT_EQ(r.frames.size(), 3u);
    EXPECT_EQ(r.frames[0].tick, 5u);
    EXPECT_EQ(r.frames[1].tick, 5u);  // two submissions in one tick stay two frames
    const ReplayCheck check = verify_replay(r);
    EXPECT_FALSE(check.divergence.has_value());
    EXPECT_EQ(check.checksums_verified, 20u);
    // The last checksum is at tick 480, and the loop runs from tick 0 while the count is below it,
    // so 480 steps.
    EXPECT_EQ(check.ticks_run, 480u);
}

TEST(ReplayPlayback, ChangedCommandDivergesAtTheNextChecksum) {
    ReplayData r = record_match(7, 480);
    // Frame 2 is the one submitted at tick 300.
    r.frames[2].commands[0].command = Command::ToggleSpawn{1, true};  // the wrong building, at tick 300
    const ReplayCheck check = verify_replay(r);
    ASSERT_TRUE(check.divergence.has_value());
    EXPECT_GT(check.divergence->tick, 300u);
    EXPECT_EQ(check.divergence->tick % 24, 0u);
    // 288 / 24 = 12 checksums before the change, so the first mismatch is the one at tick 312.
    EXPECT_EQ(check.checksums_verified, 12u);  // ticks 24 to 288 still agree
}

TEST(ReplayPlayback, StepSubmitsOnlyFramesOfTheCurrentTick) {
    ReplayData r;
    r.frames = {{0, {PlayerCommand{0, Command::HaltUnit{1}}}},
                {0, {PlayerCommand{1, Command::HaltUnit{2}}}},
                {2, {PlayerCommand{0, Command::HaltUnit{3}}}},
                {1, {PlayerCommand{0, Command::HaltUnit{4}}}}};  // out of order: behind once tick 2 is reached
    GameState state = GameState::new_with_terrain_config(7, 2, terrain_cfg(ScenarioPreset::Standard), WORLD, WORLD);
    size_t next = 0;
    step_replay(state, r, next);
    // At tick 0 both frames stamped 0 are submitted in one step.
    EXPECT_EQ(next, 2u);  // both frames of tick 0
    EXPECT_EQ(state.tick_count, 1u);
    step_replay(state, r, next);
    // At tick 1 the waiting frame is stamped 2, so nothing is submitted.
    EXPECT_EQ(next, 2u);  // the next frame is stamped 2
    step_replay(state, r, next);
    EXPECT_EQ(next, 3u);
    for (int i = 0; i < 5; ++i) step_replay(state, r, next);
    // Frame 3 is stamped 1 while the count is already past it, so it blocks for good.
    EXPECT_EQ(next, 3u);  // the frame of tick 1 is never submitted
    EXPECT_EQ(state.tick_count, 8u);
}

TEST(ReplayPlayback, RecordedChecksumIsTheFirstOfItsTick) {
    ReplayData r;
    // The last tick is 48, not 24 × 3 = 72, so the list is searched and the first entry of tick 48
    // wins.
    r.checksums = {{24, 1}, {48, 2}, {48, 3}};
    EXPECT_EQ(recorded_checksum(r, 48), std::optional<uint64_t>{2});
    EXPECT_EQ(recorded_checksum(r, 24), std::optional<uint64_t>{1});
    EXPECT_EQ(recorded_checksum(r, 25), std::nullopt);
    // A list as the game writes it, one entry every 24 ticks.
    r.checksums = {{24, 1}, {48, 2}, {72, 3}};
    const struct { uint32_t tick; std::optional<uint64_t> want; } cases[] = {
        {0, std::nullopt}, {23, std::nullopt}, {24, 1}, {48, 2}, {60, std::nullopt}, {72, 3}, {96, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tick);
        EXPECT_EQ(recorded_checksum(r, c.tick), c.want);
    }
}

TEST(ReplayPlayback, DivergenceLineFormat) {
    EXPECT_EQ(divergence_line({48, 0xabc, 0x1234567890abcdefull}),
              "[Replay] DIVERGED at tick 48 \u2014 expected 0000000000000abc, got 1234567890abcdef");
}

TEST(ReplayPlayback, FoldedSeatRebuildsOnTheLobbyMap) {
    ReplayData r;
    r.seed = 99;
    r.terrain_cfg = terrain_cfg(ScenarioPreset::Standard);
    // Three seats on a four-base map: the counts differ, so the lobby map is generated and bases
    // picked.
    r.base_income = {0, 25, 0};
    r.extra_starting_resources = {0, 0, 50};
    r.num_map_players = 4;
    r.player_session_indices = {0, 2, 3};
    // Every seat gets 1000 first; seat 2's extra 50 is then added, giving 1050.
    r.scenario_cfg.starting_resources = 1000;
    const GameMap lobby_map = GameMap::generate_with_config(99, 4, r.terrain_cfg, WORLD, WORLD);
    const GameState s = rebuild_replay_match(r);
    EXPECT_EQ(s.num_players, 3u);
    ASSERT_EQ(s.map.bases.size(), 3u);
    EXPECT_EQ(s.map.bases[0], lobby_map.bases[0]);
    EXPECT_EQ(s.map.bases[1], lobby_map.bases[2]);
    EXPECT_EQ(s.map.bases[2], lobby_map.bases[3]);
    EXPECT_EQ(s.map.tiles, lobby_map.tiles);
    EXPECT_EQ(s.resources[0], 1000);
    EXPECT_EQ(s.resources[2], 1050);
    EXPECT_EQ(s.base_income[1], 25);
    // A nonzero base income also sets the seat's cost multiplier to 1.
    EXPECT_EQ(s.cost_mult[1], 1.0f);
    EXPECT_EQ(s.fog[0].size(), static_cast<size_t>(s.map.cols * s.map.rows));
    // A seat put on a base the map lacks (no file that loads does this) starts on the first one.
    r.player_session_indices = {0, 9, 3};
    // Base 9 is past the map's four bases, so the first base stands in.
    EXPECT_EQ(rebuild_replay_match(r).map.bases[1], lobby_map.bases[0]);
}

TEST(ReplayPlayback, PlainReplayUsesTheScenarioConstruction) {
    ReplayData r;
    r.seed = 5;
    r.terrain_cfg = terrain_cfg(ScenarioPreset::MicroCombat);
    r.scenario_cfg = scenario_cfg(ScenarioPreset::MicroCombat);
    // Three seats, no map player count and no base list: the scenario construction is used
    // unchanged.
    r.base_income = {0, 0, 0};
    const GameState want = GameState::new_with_scenario(5, 3, r.terrain_cfg, r.scenario_cfg, WORLD, WORLD);
    const GameState got = rebuild_replay_match(r);
    EXPECT_EQ(got.checksum(), want.checksum());
    EXPECT_EQ(got.units.size(), want.units.size());
}

}  // namespace
}  // namespace quill
