// Test support: a real WebSocket feed server (testdata/feed_server.py on Debian's python3 with
// python3-websockets) on 127.0.0.1, started in a fresh temporary folder and stopped by its PID.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "io/child_process_test_fixture.h"
#include "io/temp_dir_test_fixture.h"

namespace quill::feed_test {

class FeedServer {
public:
    // Starts the server with these arguments (besides --log and --dir) and waits up to 20 s for
    // its "PORT n" line.
    explicit FeedServer(const std::vector<std::string>& args) : process_(arguments(dir_, args), false) {
        if (!process_.started()) {
            ADD_FAILURE() << "cannot start " << python_for_tests();
            return;
        }
        const std::string line = process_.read_line(std::chrono::seconds(20)).value_or("");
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
