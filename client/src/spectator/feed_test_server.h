// Test support: a real WebSocket feed server (testdata/feed_server.py on Debian's python3 with
// python3-websockets) on 127.0.0.1, started in a fresh temporary folder and stopped by its PID;
// the lines a feed thread writes, caught for the test; the thread count and a way to refuse threads.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/stuck_test_fixture.h"
#include "io/child_process_test_fixture.h"
#include "io/temp_dir_test_fixture.h"
#include "spectator/feed.h"

namespace quill::feed_test {

// The lines a feed thread writes, shared with the test thread.
struct Lines {
    std::mutex mutex;
    std::vector<std::string> lines;
    std::promise<void> exited;  // the thread's last line has come
    void add(const std::string& line) {
        std::lock_guard lock(mutex);
        lines.push_back(line);
        if (line == "[spectate] WebSocket reader exiting\n" || line.starts_with("[spectate] WebSocket connect failed"))
            exited.set_value();
    }
    std::vector<std::string> copy() {
        std::lock_guard lock(mutex);
        return lines;
    }
};

// Options that send the feed thread's lines to `lines`.
inline FeedOptions capture(const std::shared_ptr<Lines>& lines, std::string ca_file = "") {
    FeedOptions o;
    o.extra_ca_file = std::move(ca_file);
    o.log = [lines](const std::string& line) { lines->add(line); };
    return o;
}

// Caps the address space at what the process uses now plus 1 MiB: no room for another thread's
// stack. For death tests only, since the process stays that way.
inline void leave_no_room_for_a_thread() {
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    statm >> pages;
    const rlim_t now = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
    const rlimit limit{now + (rlim_t{1} << 20), now + (rlim_t{1} << 20)};
    setrlimit(RLIMIT_AS, &limit);
}

// The names of this process's threads.
inline std::vector<std::string> thread_names() {
    std::vector<std::string> names;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        names.push_back(name);
    }
    return names;
}

using test::poll_until;

// Whether every "spectate-ws" thread has left the process (waiting up to the stuck limit). A
// thread's last line comes before its thread-local state (TLS of the TLS library) is released:
// a test ends only once the thread has gone, or the leak checker sees that state live.
inline bool no_feed_thread_left() {
    return poll_until([] { return std::ranges::count(thread_names(), std::string("spectate-ws")) == 0; });
}

class FeedServer {
public:
    // Starts the server with these arguments (besides --log and --dir) and waits for its "PORT n"
    // line.
    explicit FeedServer(const std::vector<std::string>& args) : process_(arguments(dir_, args), false) {
        if (!process_.started()) {
            ADD_FAILURE() << "cannot start " << python_for_tests();
            return;
        }
        const std::string line = process_.read_line(test::STUCK_AFTER).value_or("");
        if (line.rfind("PORT ", 0) != 0) {
            ADD_FAILURE() << "feed server did not start: \"" << line << "\"";
            return;
        }
        port_ = std::stoi(line.substr(5));
    }

    int port() const { return port_; }
    std::string base(const std::string& scheme = "ws", const std::string& host = "127.0.0.1") const {
        return scheme + "://" + host + ":" + std::to_string(port_);
    }
    std::string ca_file() const { return (dir_ / "ca.pem").string(); }
    std::filesystem::path log_path() const { return dir_ / "requests.log"; }

    // Whether the server has logged an entry with this key.
    bool logged(const std::string& key) const {
        for (const nlohmann::json& e : log())
            if (e.contains(key)) return true;
        return false;
    }

    // Every line the server has logged so far, parsed.
    std::vector<nlohmann::json> log() const {
        std::vector<nlohmann::json> entries;
        std::ifstream in(log_path());
        for (std::string line; std::getline(in, line);) entries.push_back(nlohmann::json::parse(line));
        return entries;
    }

private:
    static std::vector<std::string> arguments(const TempDir& dir, const std::vector<std::string>& args) {
        std::vector<std::string> script_args = {"--log", (dir / "requests.log").string(), "--dir", dir.path().string()};
        script_args.insert(script_args.end(), args.begin(), args.end());
        return python_script_argv("/client/src/spectator/testdata/feed_server.py", script_args);
    }

    TempDir dir_;            // removed after the server has stopped
    ChildProcess process_;
    int port_ = 0;
};

}  // namespace quill::feed_test
