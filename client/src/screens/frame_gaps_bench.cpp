// The longest gap between frames while slow work is under way: each case draws real screen
// frames (the screen function, then the software rasteriser at 1,200 x 800) until its work is
// done, one frame every 1/60 s as the display paces them, and reports the longest frame
// (longest_gap_ms, to stay under 100) and how long the work took in all (work_ms). Each "Before"
// case does its work on the window thread as the game once did; its "Now" twin does it the way
// the game does now. A new case is one more function driving frames through `run_frames`.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ai/bot_worker.h"
#include "ai/python_ai.h"
#include "core/background_threads.h"
#include "local/match_build.h"
#include "local/match_end.h"
#include "local/match_frame.h"
#include "local/match_replay.h"
#include "platform/raster.h"
#include "screens/app_state.h"
#include "screens/lobby.h"
#include "screens/replay_select.h"
#include "ui/key_bindings.h"

namespace quill {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr size_t REPLAY_FILES = 500'000;
constexpr size_t SAVE_BYTES = size_t{200} << 20;
constexpr auto DISPLAY_FRAME = std::chrono::microseconds(16'667);

double gap_ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// A working folder of its own for the whole run, removed at the end.
struct BenchFolder {
    fs::path path;
    fs::path old_cwd = fs::current_path();
    BenchFolder() {
        std::string pattern = (fs::temp_directory_path() / "quill_frame_gaps_XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        path = pattern;
        fs::current_path(path);
    }
    ~BenchFolder() {
        fs::current_path(old_cwd);
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

BenchFolder& bench_folder() {
    static BenchFolder folder;
    return folder;
}

// REPLAY_FILES small files in "replays", a hundred to a sub-folder, made once for the run.
void make_replay_files() {
    (void)bench_folder();
    static bool made = false;
    if (made) return;
    made = true;
    for (size_t i = 0; i < REPLAY_FILES; ++i) {
        const fs::path dir = fs::path("replays") / ("d" + std::to_string(i / 100));
        if (i % 100 == 0) fs::create_directories(dir);
        std::ofstream(dir / ("replay_" + std::to_string(i) + ".json")) << "{}";
    }
}

// One displayed frame: the screen's work, then the rasteriser.
struct FrameDriver {
    Ui ui;
    Framebuffer fb;
    // Like the window, it has drawn a screen before the one timed (the lobby), so no case's first
    // frame is also the process's first use of the font, which the real window has long made.
    FrameDriver() {
        ui.frame_time = 1.0f / 60.0f;
        resize_framebuffer(fb, 1200, 800);
        CreateLobbyState lobby;
        std::optional<SessionBankrolls> no_bankrolls;
        (void)frame([&](Ui& u) { (void)update_lobby(lobby, no_bankrolls, u); });
    }
    template <typename Screen>
    double frame(Screen&& screen) {
        const Clock::time_point t0 = Clock::now();
        reset_draw_list(ui.dl);
        begin_input_frame(ui.input);
        screen(ui);
        rasterize(fb, ui.dl, ui.text.pages, 1.0f);
        benchmark::DoNotOptimize(fb.pixels.data());
        return gap_ms_since(t0);
    }
};

struct FrameGaps {
    double longest_ms = 0.0;
    double work_ms = 0.0;
    size_t frames = 0;
};

// Draws frames with `frame` (its time in ms, and whether the work is done) until the work is
// done, each frame starting a display frame after the last one began (at once after a long one).
FrameGaps run_frames(const std::function<std::pair<double, bool>()>& frame) {
    FrameGaps g;
    const Clock::time_point start = Clock::now();
    for (;;) {
        const Clock::time_point frame_start = Clock::now();
        const auto [ms, done] = frame();
        g.longest_ms = std::max(g.longest_ms, ms);
        ++g.frames;
        if (done) break;
        std::this_thread::sleep_until(frame_start + DISPLAY_FRAME);
    }
    g.work_ms = gap_ms_since(start);
    return g;
}

void report(benchmark::State& st, const FrameGaps& g) {
    st.counters["longest_gap_ms"] = g.longest_ms;
    st.counters["work_ms"] = g.work_ms;
    st.counters["frames"] = static_cast<double>(g.frames);
}

// Before: Watch Replay's click listed, stat-ed and sorted every file on the window thread.
void BM_FrameGapWatchReplayBefore(benchmark::State& st) {
    make_replay_files();
    FrameDriver d;
    FrameGaps g;
    for (auto _ : st) {
        ReplaySelectState s;
        bool first = true;
        g = run_frames([&] {
            const double ms = d.frame([&](Ui& ui) {
                if (first) s.paths = discover_replays();
                first = false;
                (void)update_replay_select(s, ui);
            });
            return std::pair{ms, true};
        });
    }
    report(st, g);
}
BENCHMARK(BM_FrameGapWatchReplayBefore)->Unit(benchmark::kMillisecond)->Iterations(1);

// Now: the screen opens at once and draws "Scanning replays..." until the list is there.
void BM_FrameGapWatchReplayNow(benchmark::State& st) {
    make_replay_files();
    FrameDriver d;
    FrameGaps g;
    for (auto _ : st) {
        std::optional<ReplaySelectState> s;
        g = run_frames([&] {
            const double ms = d.frame([&](Ui& ui) {
                if (!s) s = open_replay_select();
                (void)update_replay_select(*s, ui);
            });
            return std::pair{ms, s->scan == nullptr};
        });
        if (s->found != REPLAY_FILES) st.SkipWithError("the list is not complete");
    }
    report(st, g);
}
BENCHMARK(BM_FrameGapWatchReplayNow)->Unit(benchmark::kMillisecond)->Iterations(1);

// A recorded match whose replay is about SAVE_BYTES: eight seats ordering their armies (a
// hundred units each) every tick, as bots at their cap do.
InGameState match_with_big_recording() {
    std::vector<PlayerSlotType> slots(8, PlayerSlotType::SimpleAi{});
    InGameState s = build_quick_start_match(slots, ScenarioPreset::Standard, 42);
    s.terrain_cfg = terrain_cfg(ScenarioPreset::Standard);
    s.scenario_cfg = ScenarioConfig{};
    s.game.start_recording();
    std::vector<uint32_t> ids(100);
    for (uint32_t i = 0; i < 100; ++i) ids[i] = 100'000 + i;
    for (uint32_t t = 0;; ++t) {
        s.game.tick_count = t;
        std::vector<PlayerCommand> batch;
        for (uint8_t p = 0; p < 8; ++p) batch.push_back(PlayerCommand{p, Command::MoveGroup{ids, {1250.0f, 1250.0f}}});
        s.game.submit_commands(std::move(batch));
        if (s.game.recording_tally.frame_bytes >= SAVE_BYTES || !s.game.recording_tally.given_up.empty()) break;
    }
    s.paused = true;  // the frames draw the ended match without stepping it
    return s;
}

// The game-over frame's file work (the profiler's chart, the replay) and the frames after it.
FrameGaps game_over_frames(InGameState& s, bool save_on_window_thread) {
    FrameDriver d;
    const KeyBindings bindings = KeyBindings::defaults();
    std::optional<SessionBankrolls> bankrolls;
    bool first = true;
    return run_frames([&] {
        const double ms = d.frame([&](Ui& ui) {
            if (first && save_on_window_thread) {
                std::optional<Result<ReplayData>> replay = take_match_replay(s);
                if (replay && replay->ok()) (void)(*replay)->save(unused_path(replay_file_path(date_stamp(wall_clock_seconds()))));
            } else if (first) {
                save_match_replay(s);
            }
            first = false;
            (void)run_match_frame(s, bindings, bankrolls, ui, monotonic_now_ns);
        });
        const bool done = !s.replay_save || s.replay_save->phase() != ReplaySave::Phase::Saving;
        return std::pair{ms, done};
    });
}

// The save cases write their replays into a folder of their own, away from the replay list's.
struct SaveFolder {
    SaveFolder() {
        fs::create_directories(bench_folder().path / "save");
        fs::current_path(bench_folder().path / "save");
    }
    ~SaveFolder() {
        std::error_code ec;
        fs::remove_all(bench_folder().path / "save" / "replays", ec);
        fs::current_path(bench_folder().path);
    }
};

// Before: the replay of a 200 MB recording written on the window thread at game over.
void BM_FrameGapReplaySaveBefore(benchmark::State& st) {
    const SaveFolder folder;
    FrameGaps g;
    for (auto _ : st) {
        st.PauseTiming();
        InGameState s = match_with_big_recording();
        st.ResumeTiming();
        g = game_over_frames(s, true);
    }
    report(st, g);
}
BENCHMARK(BM_FrameGapReplaySaveBefore)->Unit(benchmark::kMillisecond)->Iterations(1);

// Now: the game-over frame hands the replay to its writer; "Saving replay..." shows until done.
void BM_FrameGapReplaySaveNow(benchmark::State& st) {
    const SaveFolder folder;
    FrameGaps g;
    for (auto _ : st) {
        st.PauseTiming();
        InGameState s = match_with_big_recording();
        st.ResumeTiming();
        g = game_over_frames(s, false);
        if (!s.replay_save || s.replay_save->phase() != ReplaySave::Phase::Saved) st.SkipWithError("not saved");
    }
    report(st, g);
}
BENCHMARK(BM_FrameGapReplaySaveNow)->Unit(benchmark::kMillisecond)->Iterations(1);

// Now, both at once: the game-over frame starts the 200 MB save, the next frame goes to Watch
// Replay over the 500,000 files, and frames are drawn until the list is there and the file is
// written.
void BM_FrameGapSaveThenWatchReplayNow(benchmark::State& st) {
    make_replay_files();
    FrameGaps g;
    for (auto _ : st) {
        st.PauseTiming();
        std::optional<InGameState> match;
        {
            const SaveFolder folder;  // the recording is built away from the replay list
            match = match_with_big_recording();
        }
        st.ResumeTiming();
        FrameDriver d;
        const KeyBindings bindings = KeyBindings::defaults();
        std::optional<SessionBankrolls> bankrolls;
        std::optional<ReplaySelectState> list;
        std::unique_ptr<ReplaySave> save;
        g = run_frames([&] {
            const double ms = d.frame([&](Ui& ui) {
                if (match) {
                    save_match_replay(*match);
                    (void)run_match_frame(*match, bindings, bankrolls, ui, monotonic_now_ns);
                    save = std::move(match->replay_save);
                    match.reset();  // Return to Menu, then Watch Replay
                    return;
                }
                if (!list) list = open_replay_select();
                (void)update_replay_select(*list, ui);
            });
            const bool saved = save && save->phase() != ReplaySave::Phase::Saving;
            return std::pair{ms, saved && list && list->scan == nullptr};
        });
        if (!save || save->phase() != ReplaySave::Phase::Saved) st.SkipWithError("not saved");
        st.PauseTiming();
        std::error_code ec;
        for (const auto& e : fs::directory_iterator("replays", ec))
            if (e.path().filename().string().starts_with("replay_2")) fs::remove(e.path(), ec);
        st.ResumeTiming();
    }
    report(st, g);
}
BENCHMARK(BM_FrameGapSaveThenWatchReplayNow)->Unit(benchmark::kMillisecond)->Iterations(1);

// Seven Python bots that each take BOT_START_DELAY to say ready (the gate bot waits for a file
// the frames write once the delay has passed), beside a human seat.
constexpr size_t SLOW_BOTS = 7;
constexpr auto BOT_START_DELAY = std::chrono::seconds(1);

BotLaunch slow_bot_launch(const fs::path& gate) {
    BotLaunch l;
    const char* python = std::getenv("QUILLROW_PYTHON");
    l.interpreter = python != nullptr && *python != '\0' ? python : "python3";
    l.script = std::string(QUILLROW_SOURCE_DIR) + "/engine/src/ai/testdata/gate_bot.py";
    l.env = bot_environment(std::nullopt);
    l.env.push_back("QUILLROW_TEST_GATE_DIR=" + gate.string());
    return l;
}

InGameState match_for_slow_bots() {
    std::vector<PlayerSlotType> slots(SLOW_BOTS + 1, PlayerSlotType::SimpleAi{});
    slots[0] = PlayerSlotType::Human{};
    return build_quick_start_match(slots, ScenarioPreset::Standard, 42);
}

// Draws match frames from the moment the bots are asked to start until every one has said
// ready; `start_on_window_thread` starts them, seat after seat, inside the first frame.
FrameGaps slow_bot_frames(bool start_on_window_thread) {
    const fs::path gate = bench_folder().path / "gate";
    fs::remove_all(gate);
    fs::create_directories(gate);
    InGameState s = match_for_slow_bots();
    FrameDriver d;
    const KeyBindings bindings = KeyBindings::defaults();
    std::optional<SessionBankrolls> bankrolls;
    const Clock::time_point asked = Clock::now();
    bool first = true;
    std::vector<PythonAiProxy> started;  // the window-thread starts, kept until the end
    if (!start_on_window_thread)
        for (size_t seat = 1; seat <= SLOW_BOTS; ++seat)
            s.bot_workers[seat].emplace(slow_bot_launch(gate), static_cast<PlayerId>(seat));
    // The gate opens after the delay; a start on the window thread opens it itself when its
    // wait for the first bot has lasted the delay (the frame is stuck inside it).
    std::thread opener([&] {
        std::this_thread::sleep_until(asked + BOT_START_DELAY);
        std::ofstream(gate / "go") << "go";
    });
    FrameGaps g = run_frames([&] {
        const double ms = d.frame([&](Ui& ui) {
            if (first && start_on_window_thread) {
                for (size_t seat = 1; seat <= SLOW_BOTS; ++seat) {
                    Result<PythonAiProxy> proxy = PythonAiProxy::spawn_launch(slow_bot_launch(gate), static_cast<PlayerId>(seat));
                    if (proxy.ok()) started.push_back(std::move(*proxy));
                }
            }
            first = false;
            (void)run_match_frame(s, bindings, bankrolls, ui, monotonic_now_ns);
        });
        bool starting = false;
        for (const std::optional<BotWorker>& w : s.bot_workers)
            if (w && w->start_state() == BotStartState::Starting) starting = true;
        return std::pair{ms, !starting};
    });
    opener.join();
    return g;
}

// Before: each bot's start and its ready line waited for on the window thread, seat after seat.
void BM_FrameGapSevenSlowBotsBefore(benchmark::State& st) {
    FrameGaps g;
    for (auto _ : st) g = slow_bot_frames(true);
    report(st, g);
}
BENCHMARK(BM_FrameGapSevenSlowBotsBefore)->Unit(benchmark::kMillisecond)->Iterations(1);

// Now: the bots start on their workers, side by side; the match shows "Starting bots...".
void BM_FrameGapSevenSlowBotsNow(benchmark::State& st) {
    FrameGaps g;
    for (auto _ : st) g = slow_bot_frames(false);
    report(st, g);
}
BENCHMARK(BM_FrameGapSevenSlowBotsNow)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace quill
