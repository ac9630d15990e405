// Memory and CPU of one request whose answer never ends where headers belong (trailers, headers,
// interim answers or one header line sent for ever) or where its body should (a chunk-size line
// whose extension never ends), through the real request functions of the sign-in,
// the live list, the queue, the version check and the update download: the resident size before,
// its peak during and what is left after the request has returned, with the bytes the service
// got to send. Each case runs in a child process with a 3 GiB address-space limit, so a client
// that keeps what it is sent fails there instead of taking the machine.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>

#include "io/temp_dir_test_fixture.h"
#include "process_memory.h"
#include "update/download_update.h"
#include "update/version_check.h"
#include "web/account_requests.h"
#include "web/matchmaking_requests.h"
#include "web/update_requests.h"
#include "web/web_test_server.h"

namespace quill {
namespace {

using Json = nlohmann::json;

constexpr rlim_t CHILD_ADDRESS_LIMIT = rlim_t{3} << 30;

struct Figures {
    int64_t before_kib = 0;
    int64_t peak_kib = 0;
    int64_t after_kib = 0;
    double seconds = 0;
    double cpu_seconds = 0;  // the child's, all threads
    bool failed = false;  // the request ended with an error, as it should
};

enum class Caller : int { SignIn, LiveList, QueueJoin, VersionCheck, Download };

// The request as the program makes it; the version check and the download on a thread of their
// own, as the version thread does.
bool run_request(Caller caller, const std::string& base, const std::filesystem::path& dir) {
    switch (caller) {
        case Caller::SignIn: return !request_sign_in(base + "/api", "a@b.c", "pw").ok();
        case Caller::LiveList: return !fetch_live_matches(base + "/mm").ok();
        case Caller::QueueJoin: return !join_queue(base + "/mm", "u1", "Ann", false).ok();
        case Caller::VersionCheck: {
            bool failed = true;
            std::thread([&] { failed = !fetch_version(base + "/api/version").ok(); }).join();
            return failed;
        }
        case Caller::Download: {
            UpdateCells cells;
            UpdateSetup setup;
            bool failed = false;
            std::thread([&] { failed = download_to_file(base + "/files/u.zip", dir / "u.zip", cells, setup); }).join();
            return failed;
        }
    }
    return false;
}

// Runs the request in a child process and reads its figures back; none when the child died.
std::optional<Figures> measure_in_child(Caller caller, const std::string& base, const std::filesystem::path& dir) {
    int fds[2];
    if (::pipe(fds) != 0) return std::nullopt;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        const rlimit limit{CHILD_ADDRESS_LIMIT, CHILD_ADDRESS_LIMIT};
        ::setrlimit(RLIMIT_AS, &limit);
        init_web_requests();
        Figures f;
        std::ofstream("/proc/self/clear_refs") << "5";  // resets VmHWM
        f.before_kib = status_kib("VmRSS");
        const auto t0 = std::chrono::steady_clock::now();
        f.failed = run_request(caller, base, dir);
        f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        f.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        f.peak_kib = status_kib("VmHWM");
        f.after_kib = status_kib("VmRSS");
        (void)!::write(fds[1], &f, sizeof f);
        ::_exit(0);
    }
    ::close(fds[1]);
    Figures f;
    const bool got = ::read(fds[0], &f, sizeof f) == static_cast<ssize_t>(sizeof f);
    ::close(fds[0]);
    ::waitpid(pid, nullptr, 0);
    if (!got) return std::nullopt;
    return f;
}

const char* const FLOODS[] = {"trailers", "headers", "interim", "line", "chunk_extension"};

// range 0: the caller; range 1: the flood (FLOODS).
void BM_EndlessAnswer(benchmark::State& state) {
    const auto caller = static_cast<Caller>(state.range(0));
    const char* flood = FLOODS[state.range(1)];
    web_test::WebTestServer server(false);
    TempDir dir;
    const Json answer = Json::array({{{"flood", flood}}});
    for (const char* route : {"POST /api/auth/login", "GET /mm/matches", "POST /mm/queue/join", "GET /api/version",
                              "GET /files/u.zip"}) {
        server.route(route, answer);
    }
    std::optional<Figures> f;
    for (auto _ : state) f = measure_in_child(caller, server.base(), dir.path());
    const std::optional<size_t> sent = server.wait_for_flood_end();
    if (!f) {
        state.SkipWithError("the request's process died (address-space limit reached?)");
        return;
    }
    state.SetLabel(std::string(flood) + (f->failed ? "" : " (request succeeded!)"));
    state.counters["rss_before_MiB"] = static_cast<double>(f->before_kib) / 1024.0;
    state.counters["rss_peak_MiB"] = static_cast<double>(f->peak_kib) / 1024.0;
    state.counters["rss_after_MiB"] = static_cast<double>(f->after_kib) / 1024.0;
    state.counters["request_s"] = f->seconds;
    state.counters["cpu_s"] = f->cpu_seconds;
    state.counters["sent_KiB"] = sent ? static_cast<double>(*sent) / 1024.0 : -1.0;
}
BENCHMARK(BM_EndlessAnswer)
    ->ArgsProduct({{static_cast<int>(Caller::SignIn), static_cast<int>(Caller::LiveList),
                    static_cast<int>(Caller::QueueJoin), static_cast<int>(Caller::VersionCheck),
                    static_cast<int>(Caller::Download)},
                   {0, 1, 2, 3, 4}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quill
