#include "local/replay_save.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/background_threads.h"
#include "core/stderr_test_fixture.h"
#include "core/stuck_test_fixture.h"
#include "io/file_write.h"
#include "local/match_build.h"
#include "local/catch_up.h"
#include "local/match_end.h"
#include "local/match_frame.h"
#include "local/match_replay.h"
#include "local/open_gate_test_support.h"
#include "local/temp_home_test_support.h"
#include "ui/key_bindings.h"
#include "ui/ui_test_support.h"

namespace quill {
namespace {

namespace fs = std::filesystem;

class ReplaySaving : public testing_local::TempHomeTest {
protected:
    // A two-seat recorded match of `ticks` ticks, each with a batch of orders to record.
    static InGameState recorded_match(uint32_t ticks, size_t ids_per_order = 1) {
        InGameState s = build_quick_start_match(
            std::vector<PlayerSlotType>{PlayerSlotType::SimpleAi{}, PlayerSlotType::SimpleAi{}}, ScenarioPreset::Standard, 3);
        s.terrain_cfg = terrain_cfg(ScenarioPreset::Standard);
        s.scenario_cfg = ScenarioConfig{};
        s.game.start_recording();
        for (uint32_t t = 0; t < ticks; ++t) {
            std::vector<uint32_t> ids(ids_per_order, 4'000'000'000u - t);  // names nothing: recorded, not acted on
            s.game.submit_commands({PlayerCommand{0, Command::HaltGroup{std::move(ids)}}});
            s.game.tick();
        }
        return s;
    }

    // Waits (for a stuck writer only) until the save is done.
    static ReplaySave::Phase wait_done(const ReplaySave& save) {
        (void)test::poll_until([&] { return save.phase() != ReplaySave::Phase::Saving; });
        return save.phase();
    }

    // Draws one frame of the match screen and finds `text` in it.
    const TextRun* match_frame_text(const std::string& text, InGameState& s) {
        s.paused = true;
        testing_ui::hover(ui_, 600, 300);
        std::optional<SessionBankrolls> bankrolls;
        (void)run_match_frame(s, KeyBindings::defaults(), bankrolls, ui_, monotonic_now_ns);
        return testing_ui::find_text(ui_.dl, text);
    }
    Ui ui_;

    static std::vector<fs::path> files_in(const fs::path& folder) {
        std::vector<fs::path> out;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(folder, ec)) out.push_back(e.path().filename());
        return out;
    }
};

// The writer is held at its file's opening, as on a slow disk: the game-over call comes back at
// once with "Saving replay..." to show, and the file and its line follow once the disk answers.
TEST_F(ReplaySaving, TheGameOverFrameDoesNotWaitForTheFile) {
    fs::create_directories("replays");
    testing_local::OpenGate gate("replays", true);
    if (!gate.available()) GTEST_SKIP() << "fanotify needs CAP_SYS_ADMIN";
    InGameState s = recorded_match(30);
    quill::test::capture_stderr();
    save_match_replay(s);
    ASSERT_TRUE(gate.wait_held()) << "the writer never opened its file";
    ASSERT_NE(s.replay_save, nullptr);
    EXPECT_EQ(s.replay_save->phase(), ReplaySave::Phase::Saving) << "the save finished on the caller's thread";
    EXPECT_EQ(s.replay_save->status_text(), "Saving replay...");
    EXPECT_NE(match_frame_text("Saving replay...", s), nullptr);
    gate.release();
    ASSERT_EQ(wait_done(*s.replay_save), ReplaySave::Phase::Saved);
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::vector<fs::path> files = files_in("replays");
    ASSERT_EQ(files.size(), 1u);
    const std::string path = "replays/" + files[0].string();
    EXPECT_EQ(err, "[Replay] Saved to " + path + "\n");
    EXPECT_EQ(s.replay_save->status_text(), "Replay saved: " + path);
    EXPECT_NE(match_frame_text("Replay saved: " + path, s), nullptr);
    Result<ReplayData> back = ReplayData::load(path);
    ASSERT_TRUE(back.ok()) << back.message();
    EXPECT_EQ(back->frames.size(), 30u);
}

// Leaving the program right after game over (the window closed, Exit) ends the background
// threads first: the save is given REPLAY_SAVE_EXIT_BOUND, well past EXIT_GRACE, so a replay
// whose disk is held a second past that grace is there whole, and no temporary file is left.
TEST_F(ReplaySaving, LeavingRightAfterGameOverKeepsTheWholeReplay) {
    fs::create_directories("replays");
    testing_local::OpenGate gate("replays", true);
    if (!gate.available()) GTEST_SKIP() << "fanotify needs CAP_SYS_ADMIN";
    InGameState s = recorded_match(240);
    save_match_replay(s);
    ASSERT_NE(s.replay_save, nullptr);
    ASSERT_TRUE(gate.wait_held()) << "the writer never opened its file";
    std::thread disk([&] {
        std::this_thread::sleep_for(EXIT_GRACE + std::chrono::seconds(1));
        gate.release();
    });
    const bool ended = end_background_threads();  // what every way out of the program does first
    disk.join();
    ASSERT_TRUE(ended);
    EXPECT_EQ(s.replay_save->phase(), ReplaySave::Phase::Saved)
        << s.replay_save->status_text() << ": the save was not given REPLAY_SAVE_EXIT_BOUND (20 s) to finish";
    const std::vector<fs::path> files = files_in("replays");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].extension(), ".json");
    Result<ReplayData> back = ReplayData::load("replays/" + files[0].string());
    ASSERT_TRUE(back.ok()) << back.message();
    EXPECT_EQ(back->frames.size(), 240u);
}

// Leaving past the save's bound while the writer is still held inside opening its temporary
// file (a stuck network disk): that file, made but empty, is removed all the same, and the
// writer, once the disk answers, stops without writing it again.
TEST_F(ReplaySaving, LeavingPastTheBoundWhileTheFileIsHeldRemovesItsTemporaryFile) {
    fs::create_directories("replays");
    testing_local::OpenGate gate("replays", true);
    if (!gate.available()) GTEST_SKIP() << "fanotify needs CAP_SYS_ADMIN";
    InGameState s = recorded_match(24);
    std::optional<Result<ReplayData>> replay = take_match_replay(s);
    ASSERT_TRUE(replay.has_value());
    quill::test::capture_stderr();
    ReplaySave save(std::move(*replay), "replays/held.json", std::chrono::milliseconds(100));
    ASSERT_TRUE(gate.wait_held()) << "the writer never opened its file";
    EXPECT_TRUE(fs::exists("replays/held.json.tmp"));
    EXPECT_FALSE(end_background_threads(std::chrono::milliseconds(0), std::chrono::milliseconds(100)))
        << "the held writer counted as ended";
    // Half the stuck limit: the gate lets the open through by itself at the whole of it.
    EXPECT_TRUE(test::poll_until([] { return !fs::exists("replays/held.json.tmp"); }, test::STUCK_AFTER / 2))
        << "leaving past REPLAY_SAVE_EXIT_BOUND left the temporary file of a writer held at its opening";
    gate.release();
    ASSERT_EQ(wait_done(save), ReplaySave::Phase::Failed);
    EXPECT_TRUE(end_background_threads());
    (void)::testing::internal::GetCapturedStderr();
    EXPECT_EQ(save.status_text(), std::string("[Replay] Save failed: ") + REPLAY_SAVE_CANCELLED);
    EXPECT_EQ(files_in("replays"), std::vector<fs::path>{});
}

// A save the disk refuses says the system's reason, on the screen and on the standard error
// stream, and leaves no temporary file.
TEST_F(ReplaySaving, AFailedWriteSaysTheSystemsReason) {
    fs::create_directories("replays");
    fs::create_symlink("/dev/full", "replays/full.json.tmp");  // a full disk
    InGameState s = recorded_match(24);
    std::optional<Result<ReplayData>> replay = take_match_replay(s);
    ASSERT_TRUE(replay.has_value());
    quill::test::capture_stderr();
    ReplaySave save(std::move(*replay), "replays/full.json");
    ASSERT_EQ(wait_done(save), ReplaySave::Phase::Failed);
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string said = "[Replay] Save failed: cannot write replays/full.json.tmp: No space left on device";
    EXPECT_EQ(err, said + "\n");
    EXPECT_EQ(save.status_text(), said);
    EXPECT_EQ(files_in("replays"), std::vector<fs::path>{});
}

// A save that cannot be taken (a folder where the file should go) is reported on the screen and
// once on the standard error stream.
TEST_F(ReplaySaving, AFailedSaveIsShownAndSaidOnce) {
    write_file(work_ / "replays", "a file where the folder should be");
    InGameState s = recorded_match(24);
    quill::test::capture_stderr();
    save_match_replay(s);
    ASSERT_NE(s.replay_save, nullptr);
    ASSERT_EQ(wait_done(*s.replay_save), ReplaySave::Phase::Failed);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(err.starts_with("[Replay] Save failed: cannot create folder replays")) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
    EXPECT_EQ(s.replay_save->status_text(), err.substr(0, err.size() - 1));
}

// The profile of a match of `ticks` ticks: what a chart is drawn from.
PerfReport profiled_match(uint32_t ticks) {
    PerfReport perf;
    for (uint32_t t = 0; t < ticks; ++t) perf.tick_records.push_back(TickRecord{.tick = t, .total_us = 1000 + t});
    return perf;
}

// The profiler's chart is written off the window thread: held at its file's opening, as on a
// slow disk, the game-over call comes back at once, and the chart follows once the disk answers.
TEST_F(ReplaySaving, TheChartIsWrittenWithoutHoldingTheGameOverFrame) {
    fs::create_directories("logs");
    testing_local::OpenGate gate("logs", true);
    if (!gate.available()) GTEST_SKIP() << "fanotify needs CAP_SYS_ADMIN";
    quill::test::capture_stderr();
    ASSERT_TRUE(testing_local::returns_while_held(gate, [] { write_profiler_output(profiled_match(48)); }))
        << "the game-over frame waited for the profiler's chart to be written";
    ASSERT_TRUE(gate.wait_held()) << "the chart's writer never opened its file";
    gate.release();
    const auto one_chart = [] {
        const std::vector<fs::path> files = files_in("logs");
        return files.size() == 1 && files[0].extension() == ".svg";
    };
    EXPECT_TRUE(test::poll_until(one_chart)) << "the chart was not written once the disk answered";
    EXPECT_TRUE(end_background_threads());
    (void)::testing::internal::GetCapturedStderr();
}

// Leaving the program past EXIT_GRACE while the chart's writer is held inside opening its
// temporary file: that file is removed all the same, on a thread of its own, and the writer,
// once the disk answers, stops without writing it again.
TEST_F(ReplaySaving, LeavingPastTheGraceWhileTheChartIsHeldRemovesItsTemporaryFile) {
    fs::create_directories("logs");
    testing_local::OpenGate gate("logs", true);
    if (!gate.available()) GTEST_SKIP() << "fanotify needs CAP_SYS_ADMIN";
    quill::test::capture_stderr();
    const int64_t before = wall_clock_seconds();
    export_chart_in_background(profiled_match(48));
    const int64_t after = wall_clock_seconds();
    ASSERT_TRUE(gate.wait_held()) << "the chart's writer never opened its file";
    // Looked for by name: listing the held folder would wait on the gate too.
    std::string temp;
    for (int64_t second = before; second <= after; ++second) {
        const std::string candidate = temporary_path_of(perf_chart_path(date_stamp(second)));
        if (fs::exists(candidate)) temp = candidate;
    }
    ASSERT_FALSE(temp.empty()) << "no temporary file of the chart while its writer is held";
    EXPECT_FALSE(end_background_threads(std::chrono::milliseconds(0), std::chrono::milliseconds(100)))
        << "the held chart writer counted as ended";
    // Half the stuck limit: the gate lets the open through by itself at the whole of it.
    EXPECT_TRUE(test::poll_until([&] { return !fs::exists(temp); }, test::STUCK_AFTER / 2))
        << "leaving past EXIT_GRACE left the temporary file of the chart's writer held at its opening";
    gate.release();
    EXPECT_TRUE(end_background_threads());
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[PerfReport] Cannot write logs/perf_"), std::string::npos) << err;
    EXPECT_EQ(files_in("logs"), std::vector<fs::path>{});
}

TEST_F(ReplaySaving, ChartsAndReplaysOfOneSecondGetNamesOfTheirOwn) {
    // Neither file is there yet: the first writer has the name until its file is written.
    const std::string a = reserve_unused_path("logs/perf_19991305_070809.svg");
    const std::string b = reserve_unused_path("logs/perf_19991305_070809.svg");
    EXPECT_EQ(a, "logs/perf_19991305_070809.svg");
    EXPECT_EQ(b, "logs/perf_19991305_070809_2.svg");
}

}  // namespace
}  // namespace quill
