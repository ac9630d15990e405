// Test helper: the recording web API (testdata/bet_service.py) as a child process on 127.0.0.1.
//
// Written apart from the client: the test scripts answers per route, holds answers back until
// it releases them, and reads every request the service received and every answer it wrote.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// Declared so posix_spawnp can hand the test's own environment to the child.
extern char** environ;

namespace quill::bet_service_test {

// One request as the service reported it, rebuilt by file() from a "log" event, with the body
// decoded from hex.
struct Logged {
    std::string request_line;  // "GET /api/pool/m1 HTTP/1.1"
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // Header names match without regard to case, so "content-type" finds "Content-Type"; the first
    // match wins, and nullopt means no such header.
    std::optional<std::string> header(std::string_view name) const {
        for (const auto& [k, v] : headers) {
            if (k.size() == name.size() && std::equal(k.begin(), k.end(), name.begin(), [](char a, char b) {
                    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
                })) {
                return v;
            }
        }
        return std::nullopt;
    }
};

// Commands go to the child's stdin as one JSON line each, and events come back on its stdout as
// one JSON line each; an event may carry "port", "ack", "answered" and "log" in any mix, and all
// reading goes through next_event, which files each event as it is parsed.
class BetService {
public:
    // A limit on each single next_event call, so a wait_for_* loop may take longer than this if
    // events keep arriving.
    static constexpr std::chrono::milliseconds WAIT{10000};

    BetService() {
        int in_pipe[2];
        int out_pipe[2];
        // O_CLOEXEC keeps these ends out of any other child; the dup2 onto 0 and 1 gives this
        // child copies without the flag.
        if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
        const std::string script = std::string(QUILLROW_SOURCE_DIR) + "/client/src/spectator/testdata/bet_service.py";
        char* argv[] = {const_cast<char*>("python3"), const_cast<char*>(script.c_str()), nullptr};
        // posix_spawnp searches PATH for python3; rc is non-zero when the spawn itself fails.
        const int rc = posix_spawnp(&pid_, "python3", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in_pipe[0]);
        ::close(out_pipe[1]);
        // The child's ends were closed above, so the service sees end of input once to_ is closed,
        // and reads from from_ end when the service exits.
        to_ = in_pipe[1];
        from_ = out_pipe[0];
        if (rc != 0) throw std::runtime_error("cannot start python3");
        // The first event must carry the port the service listens on; api() builds its URL from
        // it.
        const std::optional<nlohmann::json> ready = next_event();
        if (!ready || !ready->contains("port")) throw std::runtime_error("the bet service did not start");
        port_ = (*ready)["port"].get<int>();
    }

    // Gives the service up to 200 polls of 10 ms (about 2 s) to leave after its input ends, then
    // kills and reaps it so no zombie remains.
    ~BetService() {
        ::close(to_);  // end of input stops the service
        for (int i = 0; i < 200; ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                ::close(from_);
                return;
            }
            ::poll(nullptr, 0, 10);
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        ::close(from_);
    }
    BetService(const BetService&) = delete;
    BetService& operator=(const BetService&) = delete;

    std::string api() const { return "http://127.0.0.1:" + std::to_string(port_) + "/api"; }

    // Answers for "METHOD /path?query" in order, the last repeating; each {"status","body","hold"}.
    void route(const std::string& key, nlohmann::json responses) {
        // Returns only after the service has acknowledged the route, so a request sent next
        // already meets it.
        command(nlohmann::json{{"route", key}, {"responses", std::move(responses)}});
    }
    // A single answer, which therefore repeats for every request on that key.
    void reply(const std::string& key, const std::string& body, int status = 200) {
        route(key, nlohmann::json::array({{{"status", status}, {"body", body}}}));
    }
    // Lets go of the answers held under this gate name, after the acknowledgement.
    void release(const std::string& gate) { command(nlohmann::json{{"release", gate}}); }

    // Waits until `n` requests have arrived in all (false on time-out); they stay in requests().
    bool wait_for_requests(size_t n) {
        // n counts every request since the service started, not since the last call; any event,
        // including an ack or an answer, restarts the WAIT clock.
        while (requests_.size() < n) {
            if (!next_event()) return false;
        }
        return true;
    }
    // Waits until `n` answers have been written in all.
    bool wait_for_answers(size_t n) {
        while (answered_ < n) {
            if (!next_event()) return false;
        }
        return true;
    }
    // Every request so far, oldest first, after taking what the service has printed already.
    const std::vector<Logged>& requests() {
        // ready(0) does not wait, so only lines already buffered or printed get filed.
        while (ready(0)) {
            if (!next_event()) break;
        }
        return requests_;
    }

private:
    // Each command earns one ack line, so the count of commands sent tells how many acks to wait
    // for; log and answered events read meanwhile are filed too.
    void command(const nlohmann::json& j) {
        const std::string line = j.dump() + "\n";
        // A short write counts as failure.
        if (::write(to_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
            throw std::runtime_error("cannot reach the bet service");
        }
        const size_t want = ++commands_;
        while (acks_ < want) {
            if (!next_event()) throw std::runtime_error("the bet service did not acknowledge");
        }
    }

    // A complete buffered line counts as ready, since poll would not report it.
    bool ready(int timeout_ms) {
        if (buffer_.find('\n') != std::string::npos) return true;
        pollfd p{from_, POLLIN, 0};
        return ::poll(&p, 1, timeout_ms) > 0;
    }

    // Reads one event line and files it; none on time-out or end.
    std::optional<nlohmann::json> next_event() {
        // The deadline covers the whole search for one line, across partial reads.
        const auto deadline = std::chrono::steady_clock::now() + WAIT;
        for (;;) {
            const size_t nl = buffer_.find('\n');
            if (nl != std::string::npos) {
                // A line that is not JSON makes nlohmann::json::parse throw.
                nlohmann::json j = nlohmann::json::parse(buffer_.substr(0, nl));
                buffer_.erase(0, nl + 1);
                file(j);
                return j;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd p{from_, POLLIN, 0};
            // Zero (time-out) and a negative result (error) both end the wait.
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
            char chunk[4096];
            const ssize_t n = ::read(from_, chunk, sizeof chunk);
            // Zero means the service closed its stdout.
            if (n <= 0) return std::nullopt;
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }

    void file(const nlohmann::json& j) {
        if (j.contains("ack")) acks_ += 1;
        if (j.contains("answered")) answered_ += 1;
        if (!j.contains("log")) return;
        const nlohmann::json& l = j["log"];
        Logged r;
        r.request_line = l["request_line"].get<std::string>();
        for (const auto& h : l["headers"]) r.headers.emplace_back(h[0].get<std::string>(), h[1].get<std::string>());
        const std::string hex = l["body_hex"].get<std::string>();
        // Two hex digits per byte, so "4869" gives "Hi"; a lone trailing digit is skipped.
        for (size_t i = 0; i + 1 < hex.size(); i += 2) r.body += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        requests_.push_back(std::move(r));
    }

    pid_t pid_ = -1;
    int to_ = -1;
    int from_ = -1;
    int port_ = 0;
    // Commands written; command() waits until acks_ catches up with it.
    size_t commands_ = 0;
    size_t acks_ = 0;
    // Answers the service reports written, counted for wait_for_answers.
    size_t answered_ = 0;
    // Bytes read past the last complete line.
    std::string buffer_;
    std::vector<Logged> requests_;
};

}  // namespace quill::bet_service_test
