// The window thread's share of opening a large replay file from the replay list: the frame that
// takes the click and the frame that leaves with Escape while the file is read, against reading
// the file on the window thread as the list once did (ReplayData::load on the caller). The file
// is 256 MiB less a byte of values the reader must check: an unknown key's list of zeros.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "screens/app_state.h"
#include "screens/replay_select.h"

namespace quill {
namespace {

namespace fs = std::filesystem;

// A folder of its own holding replays/big.json, removed at the end.
struct BigReplay {
    fs::path folder;
    std::string path;

    BigReplay() {
        std::string pattern = (fs::temp_directory_path() / "quill_replay_bench_XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        folder = pattern;
        fs::create_directories(folder / "replays");
        path = (folder / "replays" / "big.json").string();
        std::ofstream out(path, std::ios::binary);
        const std::string head = "{\"skipped\":[";
        const std::string tail = "0]}";
        const size_t pairs = ((size_t{256} << 20) - 1 - head.size() - tail.size()) / 2;
        out << head;
        std::string zeros;
        for (size_t i = 0; i < (size_t{1} << 19); ++i) zeros += "0,";
        for (size_t done = 0; done < pairs; done += size_t{1} << 19)
            out.write(zeros.data(), static_cast<std::streamsize>(2 * std::min(pairs - done, size_t{1} << 19)));
        out << tail;
    }
    ~BigReplay() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

BigReplay& big_replay() {
    static BigReplay file;  // written once for every benchmark of the run
    return file;
}

double replay_frame_ms(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Before: the click's frame read and checked the whole file.
void BM_ReplayReadOnTheClickFrame(benchmark::State& state) {
    const std::string& path = big_replay().path;
    for (auto _ : state) {
        Result<ReplayData> r = ReplayData::load(path);
        benchmark::DoNotOptimize(r.ok());
    }
}
BENCHMARK(BM_ReplayReadOnTheClickFrame)->Unit(benchmark::kMillisecond)->Iterations(2);

// Now: the click's frame starts the read, and the frame of Escape (a quarter second later) ends
// it; the time is the two frames' together, with each frame's share as counters.
void BM_ReplayClickThenEscapeFrames(benchmark::State& state) {
    const std::string& path = big_replay().path;
    Ui ui;
    double click_ms = 0.0;
    double leave_ms = 0.0;
    for (auto _ : state) {
        ReplaySelectState s{{path}, 0.0f};
        reset_draw_list(ui.dl);
        begin_input_frame(ui.input);
        ui.input.mouse_x = 200.0f;
        ui.input.mouse_y = 90.0f;
        press_button(ui.input, MouseButton::Left);
        auto start = std::chrono::steady_clock::now();
        (void)update_replay_select(s, ui);
        click_ms += replay_frame_ms(start);
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::milliseconds(250));  // the reader well under way
        reset_draw_list(ui.dl);
        begin_input_frame(ui.input);
        press_key(ui.input, Key::Escape, false);
        state.ResumeTiming();
        start = std::chrono::steady_clock::now();
        std::optional<AppState> next = update_replay_select(s, ui);
        s = ReplaySelectState{};  // the screen's state goes, as the main loop drops it
        leave_ms += replay_frame_ms(start);
        if (!next) state.SkipWithError("Escape did not leave");
    }
    state.counters["click_frame_ms"] = click_ms / static_cast<double>(state.iterations());
    state.counters["escape_frame_ms"] = leave_ms / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ReplayClickThenEscapeFrames)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace quill
