// Test helper: the recording web server (testdata/web_test_server.py) as a child process.
//
// The server is written apart from the client code; the test starts it, scripts its answers
// per route, reads back every request it received (logged before it answers, so a finished
// request is always in the log) and stops it by its PID.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace quill::web_test {

struct RecordedRequest {
    std::string request_line;  // "POST /api/auth/login HTTP/1.1"
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The first header of that name, compared without case.
    std::optional<std::string> header(std::string_view name) const {
        for (const auto& [k, v] : headers) {
            if (k.size() == name.size() &&
                std::equal(k.begin(), k.end(), name.begin(), [](char a, char b) { return std::tolower(a) == std::tolower(b); })) {
                return v;
            }
        }
        return std::nullopt;
    }
    std::vector<std::string> header_names() const {
        std::vector<std::string> out;
        for (const auto& h : headers) out.push_back(h.first);
        return out;
    }
};

class WebTestServer {
public:
    static constexpr std::chrono::milliseconds WAIT{10000};

    explicit WebTestServer(bool tls) {
        int in_pipe[2];
        int out_pipe[2];
        if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
        const std::string script = std::string(QUILLROW_SOURCE_DIR) + "/client/src/web/testdata/web_test_server.py";
        std::vector<char*> argv = {const_cast<char*>("python3"), const_cast<char*>(script.c_str())};
        if (tls) argv.push_back(const_cast<char*>("--tls"));
        argv.push_back(nullptr);
        const int rc = posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in_pipe[0]);
        ::close(out_pipe[1]);
        to_server_ = in_pipe[1];
        from_server_ = out_pipe[0];
        if (rc != 0) throw std::runtime_error("cannot start python3");
        const std::optional<nlohmann::json> ready = read_line_json();
        if (!ready || !ready->contains("port")) throw std::runtime_error("the test server did not start");
        port_ = (*ready)["port"].get<int>();
        if (tls) {
            ca_file_ = (*ready)["ca"].get<std::string>();
            other_ca_file_ = (*ready)["other_ca"].get<std::string>();
            wrong_name_port_ = (*ready)["wrong_name_port"].get<int>();
        }
        tls_ = tls;
    }

    ~WebTestServer() {
        ::close(to_server_);  // end of input stops the server
        for (int i = 0; i < 200; ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                ::close(from_server_);
                return;
            }
            poll(nullptr, 0, 10);
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        ::close(from_server_);
    }
    WebTestServer(const WebTestServer&) = delete;
    WebTestServer& operator=(const WebTestServer&) = delete;

    // "https://127.0.0.1:P" or "http://127.0.0.1:P".
    std::string base() const { return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_); }
    int port() const { return port_; }
    const std::string& ca_file() const { return ca_file_; }
    const std::string& other_ca_file() const { return other_ca_file_; }
    int wrong_name_port() const { return wrong_name_port_; }

    // Answers for "METHOD /path?query", in order; the last one repeats.
    void route(const std::string& key, nlohmann::json responses) {
        const std::string line = nlohmann::json{{"route", key}, {"responses", std::move(responses)}}.dump() + "\n";
        if (::write(to_server_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
            throw std::runtime_error("cannot reach the test server");
        }
        for (;;) {
            const std::optional<nlohmann::json> j = read_line_json();
            if (!j) throw std::runtime_error("the test server did not acknowledge a route");
            if (j->contains("ack")) return;
            keep_log(*j);
        }
    }
    // One answer with this status and body.
    void reply(const std::string& key, int status, const std::string& body) {
        route(key, nlohmann::json::array({{{"status", status}, {"body", body}}}));
    }

    // Every request logged so far, oldest first; the log is emptied.
    std::vector<RecordedRequest> take_requests() {
        while (line_ready(0)) {
            const std::optional<nlohmann::json> j = read_line_json();
            if (!j) break;
            keep_log(*j);
        }
        return std::exchange(log_, {});
    }

private:
    void keep_log(const nlohmann::json& j) {
        if (!j.contains("log")) return;
        const nlohmann::json& l = j["log"];
        RecordedRequest r;
        r.request_line = l["request_line"].get<std::string>();
        for (const auto& h : l["headers"]) r.headers.emplace_back(h[0].get<std::string>(), h[1].get<std::string>());
        const std::string hex = l["body_hex"].get<std::string>();
        for (size_t i = 0; i + 1 < hex.size(); i += 2) r.body += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        log_.push_back(std::move(r));
    }

    bool line_ready(int timeout_ms) {
        if (buffer_.find('\n') != std::string::npos) return true;
        pollfd p{from_server_, POLLIN, 0};
        return ::poll(&p, 1, timeout_ms) > 0;
    }

    std::optional<nlohmann::json> read_line_json() {
        const auto deadline = std::chrono::steady_clock::now() + WAIT;
        for (;;) {
            const size_t nl = buffer_.find('\n');
            if (nl != std::string::npos) {
                const std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return nlohmann::json::parse(line);
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd p{from_server_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
            char chunk[4096];
            const ssize_t n = ::read(from_server_, chunk, sizeof chunk);
            if (n <= 0) return std::nullopt;
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }

    pid_t pid_ = -1;
    int to_server_ = -1;
    int from_server_ = -1;
    int port_ = 0;
    bool tls_ = false;
    std::string ca_file_;
    std::string other_ca_file_;
    int wrong_name_port_ = 0;
    std::string buffer_;
    std::vector<RecordedRequest> log_;
};

}  // namespace quill::web_test
