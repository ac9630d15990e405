// Test helpers for the network client: connect tokens naming a local port, a port that never
// answers, and the scripted match server (tests/netserver/match_server.py) as a child process.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/child_process_test_fixture.h"
#include "transport/base64.h"

namespace quill::net_test {

// A 2,048-byte netcode 1.02 token for 127.0.0.1:port; the sealed part is filler, so only a
// server that never answers fits it.
inline std::string token_for(uint16_t port) {
    std::vector<uint8_t> t(2048, 0);
    size_t at = 0;
    const auto put = [&](uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) t[at++] = static_cast<uint8_t>(v >> (8 * i));
    };
    const auto fill = [&](size_t n, uint8_t b) {
        for (size_t i = 0; i < n; ++i) t[at++] = b;
    };
    for (const char c : std::string_view("NETCODE 1.02")) t[at++] = static_cast<uint8_t>(c);
    t[at++] = 0;
    put(0x1122334455667788ull, 8);  // protocol id
    put(1700000000, 8);             // created
    put(1700000300, 8);             // expires
    fill(24, 0x11);                 // nonce
    fill(1024, 0x22);               // sealed private part
    put(5, 4);                      // time-out seconds
    put(1, 4);                      // one address: IPv4 127.0.0.1
    put(1, 1);
    put(0x0100007f, 4);
    put(port, 2);
    fill(32, 0x33);  // client-to-server key
    fill(32, 0x44);  // server-to-client key
    return base64_encode(t);
}

// A UDP port on 127.0.0.1 that receives and never answers.
class SilentPort {
public:
    SilentPort() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~SilentPort() { ::close(fd_); }
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;
    uint16_t port() const { return port_; }
    // Datagrams waiting unread, counted and dropped.
    int drain() {
        int n = 0;
        char buf[2048];
        while (::recv(fd_, buf, sizeof buf, MSG_DONTWAIT) > 0) ++n;
        return n;
    }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

// The scripted match server, started with its arguments; stopped by the end of its input.
class MatchServer {
public:
    explicit MatchServer(const std::vector<std::string>& args) : process_(arguments(args), true) {}

    bool started() const { return process_.started(); }

    // Lets the server go past the state it holds on the client's screen: the test has seen it.
    bool go_on() { return process_.write_line("seen"); }

    // Stops the server where it is (SIGSTOP), as a peer that no longer answers; the kernel keeps
    // what arrives meanwhile for it to read once it goes on (SIGCONT).
    bool freeze() { return ::kill(process_.pid(), SIGSTOP) == 0; }
    bool thaw() { return ::kill(process_.pid(), SIGCONT) == 0; }

    // Every JSON line printed so far (waiting up to timeout_s for at least one more when none
    // is pending), appended to `lines`.
    void poll_lines(double timeout_s) {
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::duration<double>(timeout_s));
        for (std::optional<std::string> line = process_.read_line(wait); line;
             line = process_.read_line(std::chrono::milliseconds(0))) {
            lines.push_back(nlohmann::json::parse(*line, nullptr, false));
        }
    }

    // The first line holding `key`, waiting up to timeout_s.
    std::optional<nlohmann::json> wait_for_key(const std::string& key, double timeout_s) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
        for (;;) {
            for (const nlohmann::json& l : lines) {
                if (l.is_object() && l.contains(key)) return l;
            }
            if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
            poll_lines(0.05);
        }
    }

    // Whether a line so far says the client sent `message` ("Leave", "CheckCall").
    bool client_sent(const std::string& message) const {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const nlohmann::json& l) { return l.is_object() && l.contains("client") && l["client"] == message; });
    }

    // Waits up to timeout_s for a line saying the client sent `message`.
    bool wait_for_client(const std::string& message, double timeout_s) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
        while (!client_sent(message)) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            poll_lines(0.1);
        }
        return true;
    }

    std::vector<nlohmann::json> lines;

private:
    static std::vector<std::string> arguments(const std::vector<std::string>& args) {
        return python_script_argv("/tests/netserver/match_server.py", args);
    }

    ChildProcess process_;
};

}  // namespace quill::net_test
