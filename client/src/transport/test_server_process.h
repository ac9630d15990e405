// The Python test server (tests/netserver) as a child process, and its JSON lines.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "io/child_process_test_fixture.h"

namespace quill::test {

class TestServer {
public:
    explicit TestServer(const std::vector<std::string>& args) : process_(arguments(args), false) {}

    bool started() const { return process_.started(); }

    // The next JSON line (discarded when it does not parse), waiting up to `timeout_s` for it.
    std::optional<nlohmann::json> next_line(double timeout_s) {
        const std::optional<std::string> line =
            process_.read_line(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::duration<double>(timeout_s)));
        if (!line) return std::nullopt;
        return nlohmann::json::parse(*line, nullptr, false);
    }

    // Skips lines until one has `key` equal to `value`.
    std::optional<nlohmann::json> wait_for(const std::string& key, const std::string& value, double timeout_s) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
        while (std::chrono::steady_clock::now() < deadline) {
            const double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
            auto line = next_line(left);
            if (!line) return std::nullopt;
            if (line->is_object() && line->contains(key) && (*line)[key] == value) return line;
        }
        return std::nullopt;
    }

private:
    static std::vector<std::string> arguments(const std::vector<std::string>& args) {
        return python_script_argv("/tests/netserver/netserver.py", args);
    }

    ChildProcess process_;
};

}  // namespace quill::test
