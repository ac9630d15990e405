/*
 * Drives run_match_frame and the pieces it calls, one frame at a time. Each test builds a
 * quick-start match, sets the pointer and keys with the testing_ui helpers, and runs frames of a
 * chosen length against a SteppingClock. It then checks the InGameState fields the frame changed.
 * The fixture keeps one Ui, default bindings and empty bankrolls for a whole test, so a key held
 * with press_key is still down in the next frame. Some tests call the frame's helpers directly:
 * the selection rule, viewer fog, elimination and the tick diagnostic line.
 */
#include "local/match_frame.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "ai/bot_test_fixture.h"
#include "hud/top_bar.h"
#include "io/temp_dir_test_fixture.h"
#include "local/match_build.h"
#include "local/match_keys.h"
#include "local/match_stepping.h"
#include "local/temp_home_test_support.h"
#include "local/viewer_fog.h"
#include "ui/ui_test_support.h"
#include "view/local_view.h"

namespace quill {
namespace {

using namespace testing_ui;
using Slot = PlayerSlotType;

// A clock that moves on by a fixed step at every reading, as slow ticks would make it.
struct SteppingClock {
    // Nanoseconds added at each reading; the first reading already returns one step.
    int64_t step_ns;
    int64_t now = 0;
    // The lambda captures this, so the SteppingClock must outlive every clock it hands out. Clocks
    // taken from the same object share `now` and keep counting upward.
    MonotonicClock fn() {
        return [this] { return now += step_ns; };
    }
};

class MatchFrame : public testing_local::TempHomeTest {
protected:
    // Fixed seed 5 and a MicroCombat default, so each test starts from the same layout.
    InGameState quick(std::vector<Slot> slots, ScenarioPreset preset = ScenarioPreset::MicroCombat) {
        return build_quick_start_match(slots, preset, 5);
    }

    // Sets the frame time before the call, because the tick accumulator grows by it.
    MatchFrameOutcome frame(InGameState& s, float dt, const MonotonicClock& clock) {
        ui_.frame_time = dt;
        return run_match_frame(s, bindings_, bankrolls_, ui_, clock);
    }

    Ui ui_;
    KeyBindings bindings_ = KeyBindings::defaults();
    // Stays nullopt, so no test here has session bankrolls for the frame to settle.
    std::optional<SessionBankrolls> bankrolls_;
    SteppingClock fast_{100'000};  // 0.1 ms a reading
};

TEST_F(MatchFrame, TicksOwedByFrameTimeAndRate) {
    // At speed 1 the frame owes 24 ticks per second, scaled by speed. For example, 0.5 s at speed
    // 4 is 24 x 4 x 0.5 = 48 ticks, and uncapped at speed 2 gives 24 x 2 x 0.5 = 24. Debug mode
    // gives 2 ticks over 8 frames of 0.25 s, whatever the speed.
    const struct { const char* name; TickMode mode; double speed; float dt; int frames; uint32_t ticks; } cases[] = {
        {"speed 1 at 60 fps", TickMode::Normal, 1.0, 1.0f / 60.0f, 60, 24},
        {"debug mode ignores speed", TickMode::Debug, 16.0, 0.25f, 8, 2},
        {"0.5 s at speed 4 in one frame", TickMode::Normal, 4.0, 0.5f, 1, 48},
        {"uncapped steps like normal", TickMode::Uncapped, 2.0, 0.5f, 1, 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh match for each case, so ticks never carry over between cases.
        InGameState s = quick({Slot::Human{}, Slot::SimpleAi{}});
        s.tick_mode = c.mode;
        s.speed = c.speed;
        for (int f = 0; f < c.frames; ++f) {
            hover(ui_, 600, 5);
            frame(s, c.dt, fast_.fn());
        }
        EXPECT_EQ(s.game.tick_count, c.ticks);
    }
}

// While a bot is slow to say it is ready, the match waits on "Starting bots..." without holding
// the frame, and Escape leaves; a bot that cannot start is said once and its seat goes to the
// built-in AI, and the match begins.
TEST_F(MatchFrame, BotsStartWhileTheFrameGoesOn) {
    TempDir gate;
    InGameState s = quick({Slot::Human{}, Slot::SimpleAi{}});
    // Seat 1 gets a bot that signals through the gate directory, and the test never opens that
    // gate.
    s.bot_workers[1].emplace(bot_test::launch("gate_bot.py", {"QUILLROW_TEST_GATE_DIR=" + gate.path().string()}), 1);
    const std::filesystem::path pid_file = gate.path() / "bot_1.pid";
    const auto give_up = std::chrono::steady_clock::now() + bot_test::EVENT_WAIT;
    // Polls with a deadline, so a bot that never starts fails the assertion rather than hanging
    // the test.
    while (!std::filesystem::exists(pid_file) && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(std::filesystem::exists(pid_file)) << "the bot never got its init line";
    for (int f = 0; f < 3; ++f) {
        hover(ui_, 600, 400);
        EXPECT_EQ(frame(s, 0.5f, fast_.fn()), MatchFrameOutcome::Stay);
        EXPECT_NE(find_text(ui_.dl, BOTS_STARTING_TEXT), nullptr);
    }
    // The three frames of 0.5 s would have owed 36 ticks, yet none ran while the bot was starting.
    EXPECT_EQ(s.game.tick_count, 0u);
    press(ui_, Key::Escape);
    // No spectating here, yet Escape still leaves while the bots start.
    EXPECT_EQ(frame(s, 0.5f, fast_.fn()), MatchFrameOutcome::MainMenu);

    InGameState failed = quick({Slot::Human{}, Slot::SimpleAi{}});
    BotLaunch missing = bot_test::launch("gate_bot.py");
    missing.interpreter = "/nonexistent/python3";
    failed.bot_workers[1].emplace(std::move(missing), 1);
    // The launch attempt must be settled before the single frame below, so that frame already sees
    // it has failed.
    ASSERT_TRUE(failed.bot_workers[1]->wait_started(bot_test::EVENT_WAIT));
    ::testing::internal::CaptureStderr();
    hover(ui_, 600, 400);
    EXPECT_EQ(frame(failed, 0.5f, fast_.fn()), MatchFrameOutcome::Stay);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[python_ai] WARNING: failed to spawn '" + bot_test::fixture("gate_bot.py") + "' for player 1"),
              std::string::npos)
        << err;
    // The failed worker is dropped, and the built-in AI takes the seat.
    EXPECT_FALSE(failed.bot_workers[1].has_value());
    EXPECT_EQ(find_text(ui_.dl, BOTS_STARTING_TEXT), nullptr);
    // The same frame that reports the failure begins stepping.
    EXPECT_GT(failed.game.tick_count, 0u);
}

TEST_F(MatchFrame, AStallAtSpeed64NeverMakesAnEndlessFrame) {
    InGameState s = quick({Slot::Human{}, Slot::SimpleAi{}});
    s.speed = 64.0;
    // Each tick reads the clock and seems to cost 10 ms, while speed 64 asks for 64 x 24 = 1,536
    // ticks a second.
    SteppingClock slow{10'000'000};  // every tick seems to take 10 ms: far slower than 1/1,536 s
    uint32_t before = s.game.tick_count;
    for (int f = 0; f < 300; ++f) {
        hover(ui_, 600, 5);
        frame(s, 1.0f / 60.0f, slow.fn());
        const uint32_t ran = s.game.tick_count - before;
        before = s.game.tick_count;
        // Even a stalled frame runs at least one tick, so the match always moves on.
        ASSERT_GE(ran, 1u) << "frame " << f;
        ASSERT_LE(ran, 5u) << "frame " << f;  // 50 ms of 10-ms ticks
        // The backlog is capped at one second's worth at this speed, 64 x 24 = 1,536 ticks, plus
        // one for the fraction.
        ASSERT_LE(s.tick_accumulator, 64.0 * 24.0 + 1.0) << "frame " << f;
    }
    // The backlog does not outlive a lower speed: one frame cuts it to a second's worth.
    s.speed = 1.0;
    hover(ui_, 600, 5);
    frame(s, 1.0f / 60.0f, slow.fn());
    // Cut to one second at speed 1, which is 24 ticks.
    EXPECT_LE(s.tick_accumulator, 24.0);
}

// A seat whose bot has stopped says so on its row of the statistics box, which a player then sees
// as well. The bot closes its output after its init answer: stopped at its first step.
TEST_F(MatchFrame, AStoppedBotSeatShowsOnItsRow) {
    const bot_test::ScopedEnv python("QUILLROW_PYTHON", python_for_tests().c_str());
    // A null value removes the SDK path from the environment while this test runs.
    const bot_test::ScopedEnv sdk("QUILLROW_SDK_PATH", nullptr);
    const bot_test::ScopedEnv mode("QUILLROW_TEST_FAIL", "close_output");
    InGameState s = quick({Slot::Human{}, Slot::PythonBot{"Failing", bot_test::fixture("failing_bot.py")}});
    // Building the match gives the PythonBot seat a worker at once.
    ASSERT_TRUE(s.bot_workers.size() > 1 && s.bot_workers[1].has_value());
    const auto give_up = std::chrono::steady_clock::now() + test::STUCK_AFTER;
    while (!s.bot_workers[1]->stopped() && std::chrono::steady_clock::now() < give_up) {
        hover(ui_, 600, 5);
        frame(s, 1.0f / 60.0f, fast_.fn());
        // Sleeps so the bot process can answer and then close its output between frames.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(s.bot_workers[1]->stopped());
    hover(ui_, 600, 5);
    // One more frame, so the draw list shows the stopped state.
    frame(s, 1.0f / 60.0f, fast_.fn());
    const LocalGameView view(s.game);
    const TextRun* row = find_text(ui_.dl, stopped_bot_line(view, 1, s.player_session_indices));
    ASSERT_NE(row, nullptr);
    // rfind from position 0 checks a prefix: seat index 1 shows as P2.
    EXPECT_EQ(row->text.rfind("P2  [BOT STOPPED]  U:", 0), 0u);
    EXPECT_EQ(find_text(ui_.dl, player_economy_line(view, 1, s.player_session_indices)), nullptr);
    EXPECT_NE(find_text(ui_.dl, player_economy_line(view, 0, s.player_session_indices)), nullptr);
}

TEST_F(MatchFrame, OrdersGivenWhilePausedWaitForTheFirstTickAfter) {
    InGameState s = quick({Slot::Human{}, Slot::SimpleAi{}});
    press(ui_, Key::Space);
    // Pause is handled before stepping, so this 0.5 s frame runs no tick.
    frame(s, 0.5f, fast_.fn());
    ASSERT_TRUE(s.paused);
    EXPECT_EQ(s.game.tick_count, 0u);
    s.controller.pending.push_back(PlayerCommand{0, Command::HaltGroup{{1}}});
    hover(ui_, 600, 5);
    frame(s, 0.5f, fast_.fn());
    // A paused frame leaves queued orders in pending.
    EXPECT_EQ(s.controller.pending.size(), 1u);
    press(ui_, Key::Space);
    // 1/24 s at speed 1 owes exactly one tick, and that tick takes the queued order.
    frame(s, 1.0f / 24.0f, fast_.fn());
    EXPECT_EQ(s.game.tick_count, 1u);
    EXPECT_TRUE(s.controller.pending.empty());
}

TEST_F(MatchFrame, ComputerSeatsOnEveryThirdTickOnly) {
    InGameState s = quick({Slot::Human{}, Slot::SimpleAi{}, Slot::SimpleAi{}});
    hover(ui_, 600, 5);
    // Tick 0 is a multiple of 3, so the computer seats decide in it.
    frame(s, 1.0f / 24.0f, fast_.fn());  // tick 0: a scheduling step
    ASSERT_EQ(s.commands_per_seat.size(), 3u);
    EXPECT_EQ(s.commands_per_seat[0], 0u);  // the human's entry is never written
    const std::vector<uint32_t> after_first = s.commands_per_seat;
    frame(s, 2.0f / 24.0f, fast_.fn());  // ticks 1 and 2
    // Ticks 1 and 2 are not multiples of 3, so the counts must not move.
    EXPECT_EQ(s.commands_per_seat, after_first);
    EXPECT_EQ(s.game.tick_count, 3u);
}

TEST_F(MatchFrame, EscapeCascade) {
    InGameState s = quick({Slot::Human{}, Slot::SimpleAi{}});
    hover(ui_, 600, 5);
    // Zero frame time: this frame only lets the controller fill the automatic selection.
    frame(s, 0.0f, fast_.fn());
    // The automatic selection (every own unit) does not hold Escape back: the menu opens at once.
    ASSERT_EQ(s.controller.selected_units.size(), 8u);
    ASSERT_FALSE(s.controller.manual_selection);
    press(ui_, Key::Escape);
    frame(s, 0.0f, fast_.fn());
    EXPECT_TRUE(s.pause_menu_open);
    EXPECT_TRUE(s.paused);
    press(ui_, Key::Escape);
    frame(s, 0.0f, fast_.fn());
    EXPECT_FALSE(s.pause_menu_open);
    EXPECT_FALSE(s.paused);

    // A building: the first Escape clears it, the second opens the menu, the third resumes.
    s.controller.selected_building = s.game.buildings_for_player(0).front()->id;
    // Pausing with the key first shows that closing the menu resumes the match even so.
    press(ui_, Key::Space);  // paused by the key before the menu
    frame(s, 0.0f, fast_.fn());
    press(ui_, Key::Escape);
    frame(s, 0.0f, fast_.fn());
    EXPECT_FALSE(s.controller.selected_building.has_value());
    EXPECT_FALSE(s.pause_menu_open);
    press(ui_, Key::Escape);
    frame(s, 0.0f, fast_.fn());
    EXPECT_TRUE(s.pause_menu_open);
    press(ui_, Key::Escape);
    frame(s, 0.0f, fast_.fn());
    EXPECT_FALSE(s.pause_menu_open);
    EXPECT_FALSE(s.paused);  // closing the menu always resumes
}

TEST_F(MatchFrame, WhichSelectionEscapeClears) {
    // Follows has_clearable_selection. A building always clears. With no units, nothing clears.
    // Units clear when chosen by hand or when no local human plays: "a viewer's selection" clears
    // because local_humans[0] is false.
    const struct { const char* name; bool human, manual, units, building, clears; } cases[] = {
        {"automatic selection", true, false, true, false, false},
        {"manual selection", true, true, true, false, true},
        {"selected building", true, false, false, true, true},
        {"a viewer's selection", false, false, true, false, true},
        {"nothing", true, true, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerController pc;
        pc.local_humans[0] = c.human;
        pc.manual_selection = c.manual;
        if (c.units) pc.selected_units = {3, 4};
        if (c.building) pc.selected_building = 7;
        EXPECT_EQ(has_clearable_selection(pc), c.clears);
    }
}

TEST_F(MatchFrame, SpeedZoomDebugAndTickModeKeys) {
    InGameState s = quick({Slot::Human{}, Slot::SimpleAi{}});
    // Paused, so these zero-length frames only exercise the keys, which still work while paused.
    s.paused = true;
    // The last press stays at 64: SpeedUp is capped at SPEED_MAX.
    const double ups[] = {2, 4, 8, 16, 32, 64, 64};
    for (const double want : ups) {
        press(ui_, Key::Equal);
        frame(s, 0.0f, fast_.fn());
        EXPECT_EQ(s.speed, want);
    }
    s.speed = 1.0;
    // Halving stops at SPEED_MIN, 0.25.
    for (const double want : {0.5, 0.25, 0.25}) {
        press(ui_, Key::Minus);
        frame(s, 0.0f, fast_.fn());
        EXPECT_EQ(s.speed, want);
    }
    s.camera.zoom = 1.0f;
    hover(ui_, 600, 5);
    ui_.input.wheel_y = 1.0f;
    frame(s, 0.0f, fast_.fn());
    // Zoom-in is expected to stop at 1.0.
    EXPECT_EQ(s.camera.zoom, 1.0f);
    hover(ui_, 600, 5);
    ui_.input.wheel_y = 1.0f;
    press_key(ui_.input, Key::End, false);  // ResetZoom wins over the wheel
    frame(s, 0.0f, fast_.fn());
    // In the same frame the wheel zooms in first, then ResetZoom sets START_ZOOM and clamp_camera
    // runs; the expected result is 0.15.
    EXPECT_EQ(s.camera.zoom, 0.15f);

    // F9 cycles Normal, Debug, Uncapped, then back to Normal.
    const TickMode modes[] = {TickMode::Debug, TickMode::Uncapped, TickMode::Normal};
    for (const TickMode m : modes) {
        press(ui_, Key::F9);
        frame(s, 0.0f, fast_.fn());
        EXPECT_EQ(s.tick_mode, m);
    }
    press(ui_, Key::Backslash);
    frame(s, 0.0f, fast_.fn());
    EXPECT_TRUE(s.debug);
    // GraveAccent turns the overlay off here through the ToggleDebug binding, while Backslash
    // toggles it directly.
    press(ui_, Key::GraveAccent);
    frame(s, 0.0f, fast_.fn());
    EXPECT_FALSE(s.debug);
}

TEST_F(MatchFrame, RestartOnlyWithoutABuildingMenuOrRound) {
    const struct { const char* name; bool building, menu, round, restarts; } cases[] = {
        {"free", false, false, false, true},
        {"building selected", true, false, false, false},
        {"pause menu open", false, true, false, false},
        {"betting round open", false, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InGameState s = quick({Slot::Human{}, Slot::SimpleAi{}});
        hover(ui_, 600, 5);
        frame(s, 0.5f, fast_.fn());
        // The match must have stepped first, so a restart shows up as tick_count going back to 0.
        ASSERT_GT(s.game.tick_count, 0u);
        if (c.building) s.controller.selected_building = s.game.buildings_for_player(0).front()->id;
        s.pause_menu_open = c.menu;
        // Any open betting round blocks camera_and_run_keys, and Restart with it.
        if (c.round) s.betting_round = std::make_unique<InGameBettingRoundState>();
        // Paused, so the frame with R runs no tick and a restarted match stays at 0.
        s.paused = true;
        press(ui_, Key::R);
        frame(s, 0.0f, fast_.fn());
        EXPECT_EQ(s.game.tick_count == 0, c.restarts);
    }
}

TEST_F(MatchFrame, PanWithBindingsOrArrowsWhileTheMenuIsClosed) {
    InGameState s = quick({Slot::Human{}, Slot::SimpleAi{}});
    s.paused = true;
    s.camera = Camera{1000.0f, 1000.0f, 0.5f};
    hover(ui_, 600, 5);
    press_key(ui_.input, Key::W, false);
    press_key(ui_.input, Key::Right, false);
    frame(s, 0.1f, fast_.fn());
    EXPECT_FLOAT_EQ(s.camera.y, 900.0f);  // 500 / 0.5 x 0.1
    // The Right arrow pans as well as the binding does: 1000 + 500 / 0.5 x 0.1 = 1100.
    EXPECT_FLOAT_EQ(s.camera.x, 1100.0f);
    s.pause_menu_open = true;
    // With the menu open the camera keys are skipped, so the held keys move nothing.
    frame(s, 0.1f, fast_.fn());  // keys still held
    EXPECT_FLOAT_EQ(s.camera.y, 900.0f);
}

TEST_F(MatchFrame, ViewerFogByWhoWatches) {
    {
        SCOPED_TRACE("a local human");
        InGameState s = quick({Slot::Human{}, Slot::SimpleAi{}});
        SteppingClock clock{250'000};
        update_viewer_fog(s, clock.fn());
        // Two readings 250,000 ns apart make 0.25 ms.
        EXPECT_DOUBLE_EQ(s.fow_compute_ms, 0.25);
        EXPECT_EQ(s.total_cells, s.game.fog[0].size());
        EXPECT_GT(s.visible_cells, 0u);
        EXPECT_LT(s.visible_cells, s.total_cells);
        s.fow_compute_ms = 9.0;
        // The tick has not changed, so the fog is not recomputed and the planted 9.0 stays.
        update_viewer_fog(s, clock.fn());  // same tick: nothing to do
        EXPECT_EQ(s.fow_compute_ms, 9.0);
    }
    for (const bool spectating : {false, true}) {
        SCOPED_TRACE(spectating ? "spectating" : "no local human");
        // The spectating case seats a human but sets the spectating flag. Both cases expect the
        // same result: no fog, with every cell visible.
        InGameState s = quick({Slot::SimpleAi{}, spectating ? Slot(Slot::Human{}) : Slot(Slot::SimpleAi{})});
        s.spectating = spectating;
        // A planted remembered star, to check the fog memory is neither cleared nor added to.
        s.fog_memory.stars[999] = RememberedStar{};
        update_viewer_fog(s, fast_.fn());
        EXPECT_EQ(s.fow_compute_ms, 0.0);
        EXPECT_EQ(s.visible_cells, s.total_cells);
        EXPECT_EQ(s.fog_memory.stars.size(), 1u);
    }
}

TEST_F(MatchFrame, SeatsWithoutProductionBuildingsAreOut) {
    InGameState s = quick({Slot::SimpleAi{}, Slot::Human{}, Slot::SimpleAi{}}, ScenarioPreset::ResourceFarm);
    s.player_session_indices = std::vector<uint64_t>{4, 6, 7};
    // Seats 1 and 2 keep only their refineries and towers; seat 0 keeps everything.
    std::erase_if(s.game.buildings, [](const Building& b) { return b.owner != 0 && is_production_building(b.kind); });
    eliminate_seats_without_production(s);
    EXPECT_EQ(s.alive, (std::vector<bool>{true, false, false}));
    // show_eliminated is set because an eliminated seat is the local human.
    EXPECT_TRUE(s.show_eliminated);  // seat 1 is the local human
    // The order records session indices, not seats: seat 1 is 6 and seat 2 is 7.
    EXPECT_EQ(s.elimination_order, (std::vector<uint64_t>{6, 7}));
    // A second call repeats nothing and revives nothing.
    eliminate_seats_without_production(s);  // nobody comes back or falls twice
    EXPECT_EQ(s.elimination_order.size(), 2u);

    InGameState micro = quick({Slot::Human{}, Slot::SimpleAi{}});  // EliminateAllUnits
    micro.game.buildings.clear();
    eliminate_seats_without_production(micro);
    // Under MicroCombat, losing every building eliminates no one.
    EXPECT_EQ(micro.alive, (std::vector<bool>{true, true}));
}

TEST_F(MatchFrame, TickDiagnosticLine) {
    const struct { uint64_t secs; uint32_t nanos; uint32_t tick; const char* prefix; } cases[] = {
        {0, 17'000'000, 30, "!! SLOW TICK !! "},  // slow wins over the plain line
        {0, 16'999'999, 30, ""},                  // 16 whole ms is not slow
        {0, 16'999'999, 31, nullptr},
        {1, 0, 7, "!! SLOW TICK !! "},
        {0, 100, 60, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tick);
        TickSnapshot snap;
        snap.total_time = TickDuration{c.secs, c.nanos};
        snap.tick = c.tick;
        const std::optional<std::string> line = tick_diagnostic_line(snap);
        // nullptr means no line is expected, while an empty prefix means the bare snapshot_line.
        if (c.prefix == nullptr) {
            EXPECT_FALSE(line.has_value());
        } else {
            ASSERT_TRUE(line.has_value());
            EXPECT_EQ(*line, std::string(c.prefix) + snapshot_line(snap));
        }
    }
}

}  // namespace
}  // namespace quill
