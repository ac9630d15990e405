// Test support: a real WebSocket feed server (testdata/feed_server.py on Debian's python3 with
// python3-websockets) on 127.0.0.1, started in a fresh temporary folder and stopped by its PID.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

extern char** environ;

namespace quill::feed_test {

inline std::filesystem::path make_temp_dir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillrow_feed_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    return pattern;
}

class FeedServer {
public:
    // Starts the server with these arguments (besides --log and --dir) and waits up to 20 s for
    // its "PORT n" line.
    explicit FeedServer(std::vector<std::string> args) : dir_(make_temp_dir()) {
        const std::string script = std::string(QUILLROW_SOURCE_DIR) + "/client/src/spectator/testdata/feed_server.py";
        const std::string python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
        std::vector<std::string> argv = {python, script, "--log", log_path().string(), "--dir", dir_.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> cargv;
        for (std::string& a : argv) cargv.push_back(a.data());
        cargv.push_back(nullptr);

        int out[2];
        if (pipe(out) != 0) {
            ADD_FAILURE() << "pipe failed";
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, out[1]);
        const int rc = posix_spawnp(&pid_, argv[0].c_str(), &actions, nullptr, cargv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        if (rc != 0) {
            close(out[0]);
            pid_ = -1;
            ADD_FAILURE() << "cannot start " << python;
            return;
        }
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd p{out[0], POLLIN, 0};
            if (poll(&p, 1, 200) <= 0) continue;
            char buf[64];
            const ssize_t n = ::read(out[0], buf, sizeof buf);
            if (n <= 0) break;
            line.append(buf, static_cast<size_t>(n));
        }
        close(out[0]);
        if (line.rfind("PORT ", 0) != 0) {
            ADD_FAILURE() << "feed server did not start: \"" << line << "\"";
            return;
        }
        port_ = std::stoi(line.substr(5));
    }

    FeedServer(const FeedServer&) = delete;
    FeedServer& operator=(const FeedServer&) = delete;

    ~FeedServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    int port() const { return port_; }
    std::string base(const std::string& scheme = "ws", const std::string& host = "127.0.0.1") const {
        return scheme + "://" + host + ":" + std::to_string(port_);
    }
    std::string ca_file() const { return (dir_ / "ca.pem").string(); }
    std::filesystem::path log_path() const { return dir_ / "requests.log"; }

    // Every line the server has logged so far, parsed.
    std::vector<nlohmann::json> log() const {
        std::vector<nlohmann::json> entries;
        std::ifstream in(log_path());
        for (std::string line; std::getline(in, line);) entries.push_back(nlohmann::json::parse(line));
        return entries;
    }

private:
    std::filesystem::path dir_;
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace quill::feed_test
