// The transport against the independent Python server: real UDP on 127.0.0.1, a lossy relay,
// hostile packets. The clock is the real one here, since the server runs in real time.
#include "transport/transport.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <functional>
#include <random>

#include "core/stuck_test_fixture.h"
#include "transport/base64.h"
#include "transport/test_server_process.h"

namespace quill {
namespace {

using Bytes = std::vector<uint8_t>;

double clock_s() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The messages both sides check: index and size (little-endian), then a counting pattern.
Bytes pattern(int kind, uint32_t index, size_t size) {
    if (size < 8) return Bytes(size, static_cast<uint8_t>(index & 0xff));
    Bytes b(size);
    for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(index >> (8 * i));
    for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<uint8_t>(size >> (8 * i));
    for (size_t i = 0; i + 8 < size; ++i) b[8 + i] = static_cast<uint8_t>((index * 7 + i * 13 + kind) & 0xff);
    return b;
}

// The index a pattern message claims, or nothing when its bytes are not a pattern of `kind`.
std::optional<uint32_t> pattern_index(int kind, const Bytes& m) {
    if (m.size() < 8) return std::nullopt;
    const uint32_t index = m[0] | m[1] << 8 | m[2] << 16 | static_cast<uint32_t>(m[3]) << 24;
    if (m != pattern(kind, index, m.size())) return std::nullopt;
    return index;
}

struct Connection {
    std::unique_ptr<test::TestServer> server;
    std::optional<TransportClient> client;
};

// The server's own limits are left to a stuck exchange: on a busy machine a long one takes minutes,
// and a starved server or client may be silent for seconds.
Connection start(std::vector<std::string> args) {
    const std::string stuck_s = std::to_string(static_cast<int>(test::STUCK_AFTER_S));
    args.insert(args.end(), {"--timeout", stuck_s, "--max-seconds", std::to_string(20 * test::STUCK_AFTER_S)});
    Connection c;
    c.server = std::make_unique<test::TestServer>(std::move(args));
    EXPECT_TRUE(c.server->started());
    const auto first = c.server->next_line(test::STUCK_AFTER_S);
    if (!first || !first->contains("token")) {
        ADD_FAILURE() << "the test server printed no token";
        return c;
    }
    auto token = read_connect_token(base64_decode((*first)["token"].get<std::string>()));
    EXPECT_TRUE(token.ok());
    auto socket = UdpSocket::bind();
    EXPECT_TRUE(socket.ok());
    if (!token.ok() || !socket.ok()) return c;
    auto client = TransportClient::create(std::move(*token), std::move(*socket), match_channels(), clock_s());
    EXPECT_TRUE(client.ok());
    if (client.ok()) c.client.emplace(std::move(*client));
    return c;
}

// Steps the client until `done` says so or `timeout_s` passes; waits on the socket, never sleeps.
bool run(TransportClient& t, double timeout_s, const std::function<bool()>& done) {
    const double deadline = clock_s() + timeout_s;
    double last_send = 0.0;
    while (clock_s() < deadline) {
        pollfd p{t.socket_fd(), POLLIN, 0};
        poll(&p, 1, 5);
        (void)t.update(clock_s());
        if (done()) return true;
        if (clock_s() - last_send >= 0.01) {
            (void)t.send_packets();
            last_send = clock_s();
        }
    }
    return false;
}

// run() for as long as `progress` keeps changing: false only when it stood still for the stuck
// limit, however long the whole exchange takes.
bool run_while_moving(TransportClient& t, const std::function<bool()>& done, const std::function<size_t()>& progress) {
    for (;;) {
        const size_t before = progress();
        bool finished = false;
        const bool moved = run(t, test::STUCK_AFTER_S, [&] {
            finished = done();
            return finished || progress() != before;
        });
        if (finished) return true;
        if (!moved) return false;
    }
}

TEST(TransportServer, ReliableStreamsBothWaysAndSnapshotsSurviveALossyRelay) {
    constexpr int MESSAGES = 300;
    auto c = start({"--scenario", "stream", "--seed", "7", "--loss", "0.2", "--dup", "0.1", "--reorder", "0.1",
                    "--messages", std::to_string(MESSAGES), "--snapshots", "100"});
    ASSERT_TRUE(c.client);
    TransportClient& t = *c.client;
    ASSERT_TRUE(run(t, test::STUCK_AFTER_S, [&] { return t.is_connected(); })) << t.error();

    // Our messages: the edges around one slice, then sizes from 1 byte to 20 KB.
    std::vector<size_t> sizes = {1, 7, 8, 1195, 1196, 1197, 1198, 1199, 1200, 1201, 2400, 2401, 20000};
    std::mt19937 rng(11);
    while (sizes.size() < MESSAGES) {
        const int band = static_cast<int>(rng() % 3);
        sizes.push_back(band == 0 ? 1 + rng() % 64 : band == 1 ? 65 + rng() % 1236 : 1301 + rng() % 18700);
    }
    size_t next_out = 0;
    uint32_t next_in = 0;
    bool ended = false;
    std::vector<std::string> problems;
    std::vector<bool> snapshot_seen(100, false);
    int snapshots = 0;
    const bool finished = run_while_moving(t, [&] {
        while (next_out < sizes.size() && t.framing().held_send_bytes(1) + sizes[next_out] <= 700000) {
            if (!t.send_message(1, pattern(1, static_cast<uint32_t>(next_out), sizes[next_out]))) return true;
            next_out += 1;
        }
        while (auto m = t.receive_message(2)) {
            if (*m == Bytes{'E', 'N', 'D'}) {
                ended = true;
                continue;
            }
            const bool small_ok = m->size() < 8 && !m->empty() && *m == pattern(2, next_in, m->size());
            const auto index = pattern_index(2, *m);
            if (!small_ok && index != next_in) problems.push_back("channel 2 message out of order at " + std::to_string(next_in));
            next_in += 1;
        }
        while (auto m = t.receive_message(0)) {
            const auto index = pattern_index(0, *m);
            if (!index || *index >= snapshot_seen.size() || snapshot_seen[*index]) problems.push_back("bad snapshot");
            else snapshot_seen[*index] = true;
            snapshots += 1;
        }
        return (ended && next_in == MESSAGES) || t.is_disconnected();
    }, [&] { return next_out + next_in + static_cast<size_t>(snapshots); });
    EXPECT_EQ(next_out, sizes.size()) << t.error();
    EXPECT_TRUE(finished) << "received " << next_in << " of " << MESSAGES << "; " << t.error();
    EXPECT_TRUE(problems.empty()) << problems.front();
    EXPECT_GT(snapshots, 0);
    const auto result = c.server->wait_for("result", "stream", test::STUCK_AFTER_S);
    ASSERT_TRUE(result);
    EXPECT_EQ((*result)["received"], MESSAGES);
    EXPECT_TRUE((*result)["errors"].empty()) << result->dump();
    // The relay really did its damage.
    for (const char* what : {"dropped", "duplicated", "reordered"}) EXPECT_GT((*result)["relay"][what], 50) << what;
}

TEST(TransportServer, PacketsAreNumberedFromZeroAndAMessageHasItsExactBytes) {
    auto c = start({"--scenario", "exact"});
    ASSERT_TRUE(c.client);
    TransportClient& t = *c.client;
    ASSERT_TRUE(run(t, test::STUCK_AFTER_S, [&] { return t.is_connected(); }));
    ASSERT_TRUE(t.send_message(1, Bytes{0x10, 0, 0, 0}));
    bool ended = false;
    ASSERT_TRUE(run(t, test::STUCK_AFTER_S, [&] {
        while (auto m = t.receive_message(2)) ended = ended || *m == Bytes{'E', 'N', 'D'};
        return ended;
    }));
    const auto result = c.server->wait_for("result", "exact", test::STUCK_AFTER_S);
    ASSERT_TRUE(result);
    EXPECT_TRUE((*result)["contiguous"].get<bool>()) << result->dump();
    // 00 <sequence> 01 0001 00 04 10000000: type, sequence, channel 1, one message, id 0, length 4.
    const std::string first = (*result)["first"];
    EXPECT_EQ(first.substr(0, 2), "00");
    EXPECT_EQ(first.substr(first.size() - 18), "010001000410000000") << first;
}

TEST(TransportServer, HostilePackets) {
    const struct {
        const char* scenario;
        const char* first_message;
        const char* error;            // what update() reports in the end; empty: stays connected
        bool server_sees_disconnect;  // netcode disconnect packets reach the server
    } cases[] = {
        {"type5", "hello", "unknown transport packet type 5", true},
        {"slices", "after", "memory limit", true},
        {"disconnect", "bye", "disconnected by the server", false},
        {"stranger", "REAL", "", false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.scenario);
        auto c = start({"--scenario", k.scenario});
        ASSERT_TRUE(c.client);
        TransportClient& t = *c.client;
        // The stranger's sealed challenge comes first: taking it would stall the handshake.
        ASSERT_TRUE(run(t, test::STUCK_AFTER_S, [&] { return t.is_connected(); })) << t.error();
        std::vector<Bytes> got;
        ASSERT_TRUE(run(t, test::STUCK_AFTER_S, [&] {
            while (auto m = t.receive_message(2)) got.push_back(*m);
            return !got.empty();
        }));
        EXPECT_EQ(std::string(got[0].begin(), got[0].end()), k.first_message);
        if (std::string_view(k.error).empty()) {
            ASSERT_TRUE(run(t, test::STUCK_AFTER_S, [&] {
                while (auto m = t.receive_message(2)) got.push_back(*m);
                return got.size() >= 2;
            }));
            EXPECT_EQ(std::string(got[1].begin(), got[1].end()), "END");
            EXPECT_TRUE(t.is_connected());
            continue;
        }
        EXPECT_TRUE(run(t, test::STUCK_AFTER_S, [&] { return t.is_disconnected(); }));
        EXPECT_NE(t.error().find(k.error), std::string::npos) << t.error();
        EXPECT_FALSE(t.update(clock_s()).ok());
        if (k.server_sees_disconnect) {
            EXPECT_TRUE(c.server->wait_for("event", "client disconnected", test::STUCK_AFTER_S));
        }
    }
}

}  // namespace
}  // namespace quill
