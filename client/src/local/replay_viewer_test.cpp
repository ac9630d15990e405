/*
 * Tests for replay playback, each driving run_replay_frame on a replay built from a short recorded
 * two-seat match. The fixture sets the frame time before each call and hands in a clock that grows
 * by 100,000 on every read. The tests check four things: unchanged playback runs to the end
 * without divergence; only the first checksum mismatch is reported; the speed, pause and fixed
 * camera keys behave as set out; and ticking stops once a recorded batch ends the match. Most
 * tests raise the speed to 16 so a frame of 0.25 s runs 96 ticks.
 */
#include "local/replay_viewer.h"

#include <gtest/gtest.h>

#include "core/stderr_test_fixture.h"
#include "io/replay_playback.h"
#include "screens/replay_select.h"
#include "sim/scenario_preset.h"
#include "ui/ui_test_support.h"

namespace quill {
namespace {

using namespace testing_ui;

// 240 recorded ticks of a two-seat match in which seat 0 switches a building off at tick 5.
ReplayData recorded(uint64_t seed) {
    GameState state = GameState::new_with_terrain_config(seed, 2, terrain_cfg(ScenarioPreset::Standard), 2500.0f, 2500.0f);
    // Recording starts before the first tick so that the one command batch below is captured;
    // take_recording().value() relies on this.
    state.start_recording();
    for (uint32_t t = 0; t < 240; ++t) {
        // The only command in the match, so the replay holds a single recorded frame, which the
        // tests see as "Frame .../1" and next_frame reaching 1.
        if (t == 5) state.submit_commands({PlayerCommand{0, Command::ToggleSpawn{0, false}}});
        state.tick();
    }
    // The divergence test flips bits in entries of this list before opening the replay.
    std::vector<ChecksumEntry> checksums = state.take_checksums();
    std::vector<RecordedBatch> frames = state.take_recording().value();
    return ReplayData::from_log(seed, terrain_cfg(ScenarioPreset::Standard), ScenarioConfig{}, {0, 0}, {0, 0}, {}, 2, {},
                                {{"scenario", "Standard"}}, std::move(frames), std::move(checksums));
}

class ReplayViewer : public ::testing::Test {
protected:
    // Sets the frame time the viewer turns into owed ticks, then runs one viewer frame with the
    // fixture's bindings and clock.
    ReplayFrameOutcome frame(ReplayState& s, float dt) {
        ui_.frame_time = dt;
        // Each read of the clock adds 100,000 and returns the new value, so time moves forward on
        // every call the viewer makes.
        return run_replay_frame(s, bindings_, ui_, [this] { return now_ += 100'000; });
    }

    Ui ui_;
    KeyBindings bindings_ = KeyBindings::defaults();
    int64_t now_ = 0;
};

TEST_F(ReplayViewer, AnUnchangedReplayPlaysToItsEndWithoutDivergence) {
    ReplayState s = open_replay_state(recorded(4));
    // At 16x, a 0.25 s frame owes 0.25 × 16 × 24 = 96 ticks, and ten frames owe 960, well past the
    // 240 recorded ticks.
    s.speed = 16.0;
    quill::test::capture_stderr();
    for (int f = 0; f < 10; ++f) {
        hover(ui_, 600, 5);
        frame(s, 0.25f);  // 96 ticks a frame
    }
    // Nothing on standard error means no divergence line was printed.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(s.divergence.has_value());
    // The single recorded batch has been submitted, and no further batches remain.
    EXPECT_EQ(s.next_frame, 1u);
    EXPECT_EQ(s.game.tick_count, 960u);  // the simulation goes on past the recording
    // Exactly one 1200-wide, 3-high rectangle is drawn at (0, 29).
    EXPECT_EQ(shapes_at(ui_.dl, ShapeKind::Rect, 0, 29, 1200, 3).size(), 1u);
    EXPECT_NE(find_text(ui_.dl, "REPLAY  Frame 1/1  Speed 16x  1-2: jump to player"), nullptr);
    // Every seat's fog stamp matches the current tick, including seats beyond the two that play,
    // because each replay tick makes every seat's fog visible.
    for (PlayerId p = 0; p < MAX_PLAYERS; ++p) EXPECT_EQ(s.game.fog_stamp[p], static_cast<int32_t>(s.game.tick_count));
}

TEST_F(ReplayViewer, TheFirstDivergenceIsReportedOnce) {
    ReplayData r = recorded(4);
    // XOR with 1 flips the lowest bit, so the stored checksum no longer matches what re-simulation
    // computes.
    r.checksums[1].second ^= 1;  // tick 48
    r.checksums[3].second ^= 1;  // tick 96: not reported again
    // Undoing the flip gives the value the simulation actually computes; got ^ 1 is the tampered
    // value the replay expects.
    const uint64_t got = r.checksums[1].second ^ 1;
    ReplayState s = open_replay_state(std::move(r));
    s.speed = 16.0;
    quill::test::capture_stderr();
    // Three frames of 96 ticks reach tick 288, past both tampered entries, yet only the first
    // mismatch may produce output.
    for (int f = 0; f < 3; ++f) {
        hover(ui_, 600, 5);
        frame(s, 0.25f);
    }
    char want[160];
    std::snprintf(want, sizeof want, "[Replay] DIVERGED at tick 48 \u2014 expected %016llx, got %016llx\n",
                  static_cast<unsigned long long>(got ^ 1), static_cast<unsigned long long>(got));
    // Exactly one line is printed, for tick 48.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), want);
    ASSERT_TRUE(s.divergence.has_value());
    EXPECT_EQ(s.divergence->tick, 48u);
    char banner[160];
    std::snprintf(banner, sizeof banner, "REPLAY DIVERGED at tick 48 (expected %016llx, got %016llx)",
                  static_cast<unsigned long long>(got ^ 1), static_cast<unsigned long long>(got));
    const TextRun* t = find_text(ui_.dl, banner);
    ASSERT_NE(t, nullptr);
    // The banner is drawn at y 58 in opaque white.
    EXPECT_EQ(t->y, 58.0f);
    EXPECT_EQ(t->color, (Color8{255, 255, 255, 255}));
}

TEST_F(ReplayViewer, SpeedPauseAndTheStatusLine) {
    ReplayState s = open_replay_state(recorded(4));
    // Speed starts at 1, since the first Equal press gives 2.
    s.paused = true;  // no ticks while the keys are tried
    // The speed doubles or halves per press and is clamped to 0.25 and 16. The status line drops
    // the fraction, so both 0.5 and 0.25 show as "0".
    const struct { Key key; double want; const char* shown; } steps[] = {
        {Key::Equal, 2, "2"}, {Key::KpAdd, 4, "4"}, {Key::Equal, 8, "8"}, {Key::Equal, 16, "16"}, {Key::Equal, 16, "16"},
        {Key::Minus, 8, "8"}, {Key::KpSubtract, 4, "4"}, {Key::Minus, 2, "2"}, {Key::Minus, 1, "1"},
        {Key::Minus, 0.5, "0"}, {Key::Minus, 0.25, "0"}, {Key::Minus, 0.25, "0"},
    };
    for (const auto& c : steps) {
        press(ui_, c.key);
        frame(s, 0.5f);
        EXPECT_EQ(s.speed, c.want);
        // The frame count stays at 0/1 because no tick runs while paused.
        EXPECT_NE(find_text(ui_.dl, std::string("REPLAY  Frame 0/1  Speed ") + c.shown + "x  1-2: jump to player"), nullptr);
    }
    EXPECT_EQ(s.game.tick_count, 0u);
    press(ui_, Key::Space);
    frame(s, 1.0f);
    EXPECT_FALSE(s.paused);
    // Space clears the pause, and the 1 s frame at the last speed, 0.25, owes 0.25 × 24 = 6 ticks.
    EXPECT_EQ(s.game.tick_count, 6u);  // 1 s at 0.25 x 24
}

TEST_F(ReplayViewer, FixedPanKeysWheelAndSeatJumps) {
    ReplayState s = open_replay_state(recorded(4));
    s.paused = true;
    // At zoom 0.5 with a 0.1 s frame, each key moves the camera 100 world units along one axis.
    const struct { Key key; float dx, dy; } pans[] = {
        {Key::W, 0, -100}, {Key::Up, 0, -100}, {Key::S, 0, 100}, {Key::Down, 0, 100},
        {Key::A, -100, 0}, {Key::Left, -100, 0}, {Key::D, 100, 0}, {Key::Right, 100, 0},
    };
    for (const auto& c : pans) {
        SCOPED_TRACE(key_name(c.key));
        // The camera is reset and all keys are released before each key, so every case starts from
        // the same state.
        s.camera = Camera{1000.0f, 1000.0f, 0.5f};
        release_all(ui_.input);
        press(ui_, c.key);
        frame(s, 0.1f);
        EXPECT_FLOAT_EQ(s.camera.x, 1000.0f + c.dx);
        EXPECT_FLOAT_EQ(s.camera.y, 1000.0f + c.dy);
    }
    release_all(ui_.input);
    hover(ui_, 600, 300);
    // One wheel notch down takes zoom 0.5 to 0.45, a factor of 0.9.
    ui_.input.wheel_y = -1.0f;
    frame(s, 0.0f);
    EXPECT_FLOAT_EQ(s.camera.zoom, 0.45f);

    // Digit 2 is seat 1, and the camera moves to that seat's base centroid.
    press(ui_, Key::Digit2);
    frame(s, 0.0f);
    const std::optional<Position> base = s.game.base_centroid(1);
    ASSERT_TRUE(base.has_value());
    EXPECT_EQ(s.camera.x, base->x);
    EXPECT_EQ(s.camera.y, base->y);
    // This leaves seat 0 with arrow towers only.
    std::erase_if(s.game.buildings, [](const Building& b) { return b.owner == 0 && b.kind != BuildingKind::ArrowTower; });
    press(ui_, Key::Digit1);  // only towers left: the camera stays
    frame(s, 0.0f);
    EXPECT_EQ(s.camera.x, base->x);
    press(ui_, Key::Digit3);  // no third seat
    frame(s, 0.0f);
    EXPECT_EQ(s.camera.x, base->x);

    press(ui_, Key::Escape);
    // Escape is the only way out of the viewer and returns to the main menu.
    EXPECT_EQ(frame(s, 0.0f), ReplayFrameOutcome::MainMenu);
}

TEST_F(ReplayViewer, PlaybackStopsWhenTheRecordedMatchEnds) {
    ReplayData r = recorded(4);
    // A batch after the 240 recorded ticks that eliminates seat 1 ends the recorded match at tick
    // 300.
    r.frames.push_back({300, {PlayerCommand{1, Command::EliminatePlayer{1}}}});
    ReplayState s = open_replay_state(std::move(r));
    s.speed = 16.0;
    for (int f = 0; f < 5; ++f) {
        hover(ui_, 600, 5);
        frame(s, 0.25f);
    }
    EXPECT_EQ(s.game.game_result, 1);
    // The tick that applied the elimination is the last to run. The owed ticks left over in that
    // frame and later frames are dropped rather than kept.
    EXPECT_EQ(s.game.tick_count, 301u);
    EXPECT_LT(s.tick_accumulator, 1.0);
    // Both batches, the recorded one and the appended one, have been submitted.
    EXPECT_EQ(s.next_frame, 2u);
}

}  // namespace
}  // namespace quill
