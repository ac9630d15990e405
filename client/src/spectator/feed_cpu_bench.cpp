// CPU time of the feed thread against the real feed server: an honest feed (a small message every
// 20 ms) beside floods that deliver nothing (endless empty continuation frames, 125-byte pings at
// full speed). Each run lasts until the feed ends by itself or 3 s pass, then the feed is stopped;
// the figure is the thread's CPU time per second it ran.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <time.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "io/child_process_test_fixture.h"
#include "spectator/feed.h"

namespace quill {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::seconds WINDOW{3};

const char* const MODES[] = {"drip", "empty-cont-flood", "ping-flood"};

double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct Run {
    double cpu_s = 0;
    double wall_s = 0;
    size_t messages = 0;
    std::string end_reason;
};

Run run_against(const std::string& mode) {
    ChildProcess server(python_script_argv("/client/src/spectator/testdata/feed_server.py",
                                           {"--mode", mode, "--log", "/dev/null"}),
                        false);
    const std::string line = server.read_line(std::chrono::seconds(20)).value_or("");
    if (line.rfind("PORT ", 0) != 0) return {};
    const std::string base = "ws://127.0.0.1:" + line.substr(5);
    auto [tx, rx] = make_feed_channel();
    auto control = std::make_shared<FeedControl>();
    FeedOptions options;
    options.log = [](const std::string&) {};
    Run run;
    const Clock::time_point start = Clock::now();
    std::thread feed([&, tx = std::move(tx)]() mutable {
        run_spectator_feed(spectator_feed_url(base), std::move(tx), options, control);
        run.cpu_s = thread_cpu_seconds();
        run.wall_s = std::chrono::duration<double>(Clock::now() - start).count();
    });
    bool open = true;
    while (open) {
        Received<std::vector<uint8_t>> r = rx.receive_until(Clock::now() + std::chrono::milliseconds(50));
        if (r.status == ReceiveStatus::Value) run.messages += 1;
        if (r.status == ReceiveStatus::Disconnected) open = false;
        if (Clock::now() - start > WINDOW) control->cancel.cancel();
    }
    feed.join();
    run.end_reason = FeedHandle(control).end_reason();
    return run;
}

// range 0: the server's mode (MODES).
void BM_FeedThreadCpu(benchmark::State& state) {
    const std::string mode = MODES[state.range(0)];
    Run run;
    for (auto _ : state) run = run_against(mode);
    state.SetLabel(mode + (run.end_reason.empty() ? "" : " (" + run.end_reason + ")"));
    state.counters["cpu_s"] = run.cpu_s;
    state.counters["wall_s"] = run.wall_s;
    state.counters["cpu_per_s"] = run.wall_s > 0 ? run.cpu_s / run.wall_s : 0.0;
    state.counters["messages"] = static_cast<double>(run.messages);
}
BENCHMARK(BM_FeedThreadCpu)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quill
