// Fixture bots and process helpers for the tests that start real Python bots.
#pragma once

#include <signal.h>
#include <stdlib.h>
#include <sys/types.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ai/python_ai.h"
#include "core/stuck_test_fixture.h"
#include "io/child_process_test_fixture.h"
#include "sim/command.h"

namespace quill::bot_test {

// Generous bound on waits for real events (a python start on a busy machine takes seconds).
inline constexpr std::chrono::milliseconds EVENT_WAIT{30000};

// The path of a fixture bot in engine/src/ai/testdata.
inline std::string fixture(const char* name) {
    return std::string(QUILLROW_SOURCE_DIR) + "/engine/src/ai/testdata/" + name;
}

// The fixture bot under the tests' Python (Debian's, not a version manager's shim, which takes
// seconds to start on a busy machine), with the environment a bot gets and these entries after
// it. It has until the tests' stuck limit for its first answer and to read each tick line: under
// the sanitizers on a busy machine a Python start can take seconds, and only the tests of the
// time-outs themselves want short ones.
inline BotLaunch launch(const char* bot, std::vector<std::string> extra_env = {}) {
    BotLaunch l;
    l.interpreter = python_for_tests();
    l.init_timeout = test::STUCK_AFTER;
    l.write_timeout = test::STUCK_AFTER;
    l.script = fixture(bot);
    l.env = bot_environment(std::nullopt);
    for (std::string& e : extra_env) l.env.push_back(std::move(e));
    return l;
}

inline PlayerCommand halt(uint32_t unit, PlayerId seat) { return PlayerCommand{seat, Command::HaltUnit{unit}}; }

// A process id that has been reaped no longer names any process, not even a zombie.
inline bool is_reaped(pid_t pid) { return kill(pid, 0) == -1 && errno == ESRCH; }

// A process that still runs: neither gone nor a zombie waiting for its reaper.
inline bool is_running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const size_t paren = line.rfind(')');
    if (paren == std::string::npos || paren + 2 >= line.size()) return false;
    const char state = line[paren + 2];
    return state != 'Z' && state != 'X';
}

// The helper that helper_exit_bot.py left holding its pipes, whose pid it wrote to pid_file: the
// pid, or -1 when the file is not there.
inline pid_t helper_pid(const std::string& pid_file) {
    std::ifstream in(pid_file);
    long pid = -1;
    if (!(in >> pid) || pid <= 1) return -1;
    return static_cast<pid_t>(pid);
}

// Ends that helper by its pid when it still runs as the "sleep" it became (whatever the test
// found), so no test leaves it behind.
inline void end_helper(const std::string& pid_file) {
    const pid_t pid = helper_pid(pid_file);
    if (pid <= 1 || !is_running(pid)) return;
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    if (std::getline(comm, name) && name == "sleep") kill(pid, SIGKILL);
}

// Sets (or, given nullptr, unsets) an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_.has_value()) {
            setenv(name_.c_str(), old_->c_str(), 1);
        } else {
            unsetenv(name_.c_str());
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

}  // namespace quill::bot_test
