// Test helper: the recording web server (testdata/web_test_server.py) as a child process.
//
// The server is written apart from the client code; the test starts it, scripts its answers
// per route (holding some back until it releases them), reads back every request it received
// (logged before it answers, so a finished request is always in the log) and every answer it
// wrote, and stops it by its PID.
#pragma once

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/stuck_test_fixture.h"
#include "io/child_process_test_fixture.h"
#include "web/http.h"

namespace quill::web_test {

struct RecordedRequest {
    std::string request_line;  // "POST /api/auth/login HTTP/1.1"
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    size_t in_flight = 0;  // requests with this request line unanswered on arrival, this one included
    double at_s = 0.0;     // when it had arrived, on the steady clock (seconds)

    // The first header of that name, compared without case.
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
    std::vector<std::string> header_names() const {
        std::vector<std::string> out;
        for (const auto& h : headers) out.push_back(h.first);
        return out;
    }
};

// An API address where nothing listens: requests to it are refused at once.
inline constexpr const char* NOWHERE = "http://127.0.0.1:1/api";

// What the socket buffers on both ends hold: bytes a flood counts as sent that the client may
// never have read.
inline constexpr size_t FLOOD_SLACK_BYTES = size_t{4} << 20;

// The small page services send with a redirect.
inline constexpr const char* MOVED_PAGE =
    "<html><head><title>302 Found</title></head><body><h1>Found</h1><a href=\"/elsewhere\">here</a></body></html>\n";

// An answer that sends `location` elsewhere with MOVED_PAGE as its body.
inline nlohmann::json redirect_page(const std::string& location, int status = 302) {
    return {{"status", status}, {"headers", {{"Location", location}}}, {"body", MOVED_PAGE}};
}

// A 200 answer whose header promises ten bytes more than `body` before the connection closes.
inline nlohmann::json cut_short(const std::string& body) {
    return {{"status", 200},
            {"body", body},
            {"headers", {{"Content-Length", std::to_string(body.size() + 10)}}},
            {"close", true}};
}

class WebTestServer {
public:
    static constexpr std::chrono::milliseconds WAIT = test::STUCK_AFTER;

    explicit WebTestServer(bool tls = false)
        : process_(python_script_argv(SCRIPT, tls ? std::vector<std::string>{"--tls"} : std::vector<std::string>{}),
                   true) {
        if (!process_.started()) throw std::runtime_error("cannot start python3");
        const std::optional<nlohmann::json> ready = next_event();
        if (!ready || !ready->contains("port")) throw std::runtime_error("the test server did not start");
        port_ = (*ready)["port"].get<int>();
        if (tls) {
            ca_file_ = (*ready)["ca"].get<std::string>();
            other_ca_file_ = (*ready)["other_ca"].get<std::string>();
            wrong_name_port_ = (*ready)["wrong_name_port"].get<int>();
        }
        tls_ = tls;
    }

    // "https://127.0.0.1:P" or "http://127.0.0.1:P".
    std::string base() const { return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_); }
    // The web API's address on this server: base() + "/api".
    std::string api() const { return base() + "/api"; }
    // A request to `path` under api().
    HttpRequest api_request(HttpMethod method, const std::string& path) const {
        HttpRequest r;
        r.method = method;
        r.url = api() + path;
        return r;
    }
    int port() const { return port_; }
    const std::string& ca_file() const { return ca_file_; }
    const std::string& other_ca_file() const { return other_ca_file_; }
    int wrong_name_port() const { return wrong_name_port_; }

    // Answers for "METHOD /path?query", in order; the last one repeats. Each is an object of the
    // script's answer fields ("status", "body", "hold", ...).
    void route(const std::string& key, nlohmann::json responses) {
        command(nlohmann::json{{"route", key}, {"responses", std::move(responses)}});
    }
    // One answer with this status and body.
    void reply(const std::string& key, int status, const std::string& body) {
        route(key, nlohmann::json::array({{{"status", status}, {"body", body}}}));
    }
    // Lets the answers held under `gate` go.
    void release(const std::string& gate) { command(nlohmann::json{{"release", gate}}); }

    // Waits until `n` requests have arrived in all (false on time-out).
    bool wait_for_requests(size_t n) {
        while (log_.size() < n) {
            if (!next_event()) return false;
        }
        return true;
    }
    // Waits until `n` answers have been written in all (false on time-out).
    bool wait_for_answers(size_t n) {
        while (answered_ < n) {
            if (!next_event()) return false;
        }
        return true;
    }
    // The bytes the next flood to end had sent before its client went away (a "flood" answer);
    // none on time-out.
    std::optional<size_t> wait_for_flood_end() {
        while (flood_bytes_.empty()) {
            if (!next_event()) return std::nullopt;
        }
        const size_t n = flood_bytes_.front();
        flood_bytes_.erase(flood_bytes_.begin());
        return n;
    }
    // Every request so far, oldest first, after taking what the server has printed already.
    const std::vector<RecordedRequest>& requests() {
        read_printed();
        return log_;
    }
    // The requests logged so far, asked of the server itself over HTTP rather than read from its
    // output: for a forked child, whose parent reads that output. None when it does not answer.
    std::optional<size_t> received_count() const {
        HttpRequest r;
        r.url = base() + "/_test/received";
        WebResult<std::string> text = fetch_text(r);
        if (!text) return std::nullopt;
        const nlohmann::json j = nlohmann::json::parse(*text, nullptr, false);
        if (!j.is_object() || !j.contains("count")) return std::nullopt;
        return j["count"].get<size_t>();
    }
    // Waits (until stuck, or `limit`) until the server has logged `n` requests, asking it over HTTP.
    bool wait_until_received(size_t n, std::chrono::steady_clock::duration limit = test::STUCK_AFTER) const {
        return test::poll_until([&] { return received_count().value_or(0) >= n; }, limit);
    }
    // The most requests starting with `request_line_prefix` that were ever unanswered at once.
    size_t most_in_flight(std::string_view request_line_prefix) {
        size_t most = 0;
        for (const RecordedRequest& r : requests())
            if (r.request_line.starts_with(request_line_prefix)) most = std::max(most, r.in_flight);
        return most;
    }
    // The requests logged since the last call, oldest first.
    std::vector<RecordedRequest> take_requests() {
        read_printed();
        std::vector<RecordedRequest> out(log_.begin() + static_cast<std::ptrdiff_t>(taken_), log_.end());
        taken_ = log_.size();
        return out;
    }

private:
    static constexpr const char* SCRIPT = "/client/src/web/testdata/web_test_server.py";

    void command(const nlohmann::json& j) {
        if (!process_.write_line(j.dump())) throw std::runtime_error("cannot reach the test server");
        const size_t want = ++commands_;
        while (acks_ < want) {
            if (!next_event()) throw std::runtime_error("the test server did not acknowledge a command");
        }
    }

    void read_printed() {
        while (next_event(std::chrono::milliseconds(0))) {
        }
    }

    // Reads one line and files it; none on time-out or end.
    std::optional<nlohmann::json> next_event(std::chrono::milliseconds wait = WAIT) {
        const std::optional<std::string> line = process_.read_line(wait);
        if (!line) return std::nullopt;
        nlohmann::json j = nlohmann::json::parse(*line);
        file(j);
        return j;
    }

    void file(const nlohmann::json& j) {
        if (j.contains("ack")) acks_ += 1;
        if (j.contains("answered")) answered_ += 1;
        if (j.contains("bytes")) flood_bytes_.push_back(j["bytes"].get<size_t>());
        if (!j.contains("log")) return;
        const nlohmann::json& l = j["log"];
        RecordedRequest r;
        r.request_line = l["request_line"].get<std::string>();
        for (const auto& h : l["headers"]) r.headers.emplace_back(h[0].get<std::string>(), h[1].get<std::string>());
        const std::string hex = l["body_hex"].get<std::string>();
        for (size_t i = 0; i + 1 < hex.size(); i += 2) r.body += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        r.in_flight = l.value("in_flight", size_t{0});
        r.at_s = l.value("t", 0.0);
        log_.push_back(std::move(r));
    }

    ChildProcess process_;
    int port_ = 0;
    bool tls_ = false;
    std::string ca_file_;
    std::string other_ca_file_;
    int wrong_name_port_ = 0;
    size_t commands_ = 0;
    size_t acks_ = 0;
    size_t answered_ = 0;
    size_t taken_ = 0;  // requests handed out by take_requests()
    std::vector<RecordedRequest> log_;
    std::vector<size_t> flood_bytes_;  // of floods that ended, oldest first
};

}  // namespace quill::web_test
