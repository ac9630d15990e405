// A test's local server as a child process: started from an argument vector (never through a
// shell), its standard output read line by line, its standard input written when asked for, and
// stopped by its PID when the test ends.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/stuck_test_fixture.h"

extern char** environ;

namespace quill {

// Debian's interpreter carries python3-nacl and python3-websockets; another python3 first on
// PATH may not.
inline std::string python_for_tests() { return ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

// The argument vector that runs the source tree's `relative_script` (from the repository root,
// starting with '/') under python_for_tests() with `args`.
inline std::vector<std::string> python_script_argv(std::string_view relative_script,
                                                   const std::vector<std::string>& args = {}) {
    std::vector<std::string> argv = {python_for_tests(), QUILLROW_SOURCE_DIR + std::string(relative_script)};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

class ChildProcess {
public:
    // Starts argv[0] (looked up in PATH) with standard output on a pipe and, with `with_input`,
    // standard input on another; standard error is inherited. started() tells whether it ran.
    ChildProcess(std::vector<std::string> argv, bool with_input) {
        int out[2];
        int in[2] = {-1, -1};
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        if (with_input && ::pipe2(in, O_CLOEXEC) != 0) {
            ::close(out[0]);
            ::close(out[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        if (with_input) posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        std::vector<char*> cargv;
        for (std::string& a : argv) cargv.push_back(a.data());
        cargv.push_back(nullptr);
        if (::posix_spawnp(&pid_, cargv[0], &actions, nullptr, cargv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        from_child_ = out[0];
        if (with_input) {
            ::close(in[0]);
            to_child_ = in[1];
            ::fcntl(to_child_, F_SETFL, ::fcntl(to_child_, F_GETFL) | O_NONBLOCK);  // writes wait in poll
        }
    }

    // A child that reads its input is told to stop by the end of it and given 2 s to tidy up;
    // then, and at once for the others, SIGTERM. It is always reaped.
    ~ChildProcess() {
        bool ended = false;
        if (to_child_ >= 0) {
            ::close(to_child_);
            for (int i = 0; pid_ > 0 && i < 200 && !ended; ++i) {
                ended = ::waitpid(pid_, nullptr, WNOHANG) == pid_;
                if (!ended) ::poll(nullptr, 0, 10);
            }
        }
        if (pid_ > 0 && !ended) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        if (from_child_ >= 0) ::close(from_child_);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // The next line of its output without the line break; none when `timeout` passes first or
    // the output ends. With a zero timeout, only what can be read at once. A child that keeps
    // writing without a line break does not hold it past the timeout.
    std::optional<std::string> read_line(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (bool first = true;; first = false) {
            const size_t nl = buffer_.find('\n');
            if (nl != std::string::npos) {
                std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return line;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (!first && left.count() <= 0) return std::nullopt;
            pollfd p{from_child_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(std::max<int64_t>(left.count(), 0))) <= 0) return std::nullopt;
            char chunk[4096];
            const ssize_t n = ::read(from_child_, chunk, sizeof chunk);
            if (n <= 0) return std::nullopt;
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }

    // Writes `line` and a line break to its input; false when that fails, or when the child
    // leaves its input unread until the tests' stuck limit.
    bool write_line(std::string_view line) {
        if (to_child_ < 0) return false;
        const std::string text = std::string(line) + "\n";
        std::string_view bytes = text;
        const auto deadline = std::chrono::steady_clock::now() + test::STUCK_AFTER;
        while (!bytes.empty()) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{to_child_, POLLOUT, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
            const ssize_t n = ::write(to_child_, bytes.data(), bytes.size());
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<size_t>(n));
        }
        return true;
    }

private:
    pid_t pid_ = -1;
    int to_child_ = -1;
    int from_child_ = -1;
    std::string buffer_;
};

// The pid a child (or a helper of it) wrote into `file`, once it is there; 0 when it never came
// before a stuck test would give up.
inline pid_t pid_written_to(const std::filesystem::path& file) {
    const auto give_up = std::chrono::steady_clock::now() + test::STUCK_AFTER;
    while (std::chrono::steady_clock::now() < give_up) {
        std::ifstream in(file);
        long pid = 0;
        if (in >> pid && pid > 0) return static_cast<pid_t>(pid);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 0;
}

// No longer running: gone, or a zombie left for whoever reaps it now.
inline bool process_ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return ::kill(pid, 0) == -1 && errno == ESRCH;
    const size_t paren = line.rfind(')');
    return paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'Z';
}

}  // namespace quill
