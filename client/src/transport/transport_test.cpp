// The transport client on a real socket with the clock injected: a server that never answers,
// a peer that floods it.
#include "transport/transport.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>

#include "core/stuck_test_fixture.h"
#include "transport/transport_test_support.h"

namespace quill {
namespace {

ConnectToken token_for(const Ipv4Address& server) {
    ConnectToken t;
    t.protocol_id = test::WORKED_PROTOCOL_ID;
    t.expire_timestamp = 30;
    t.timeout_seconds = 5;
    t.servers = {server};
    t.client_to_server_key = test::key_from(0x20);
    t.server_to_client_key = test::key_from(0x40);
    return t;
}

TEST(TransportClient, ASilentServerGetsRequestsUntilTheTimeOut) {
    auto silent = UdpSocket::bind({{127, 0, 0, 1}, 0});
    auto socket = UdpSocket::bind();
    ASSERT_TRUE(silent.ok() && socket.ok());
    auto client = TransportClient::create(token_for(silent->local_address()), std::move(*socket), match_channels(), 100.0);
    ASSERT_TRUE(client.ok());
    TransportClient& t = *client;
    // Fixed 16 ms steps, as before a match: a request every 0.1 s of transport time.
    double now = 100.0;
    for (int step = 0; step < 60; ++step, now += 0.016) EXPECT_TRUE(t.update(now).ok());
    EXPECT_EQ(t.state(), TransportState::Connecting);
    EXPECT_TRUE(t.send_message(1, std::vector<uint8_t>{1}));  // queued while connecting
    EXPECT_TRUE(t.send_packets().ok());                       // but nothing goes out yet

    std::vector<uint8_t> buffer(2048);
    size_t length = 0;
    Ipv4Address from;
    int requests = 0;
    while (silent->receive(buffer, length, from) == UdpSocket::Read::Datagram) {
        EXPECT_EQ(length, CONNECTION_REQUEST_BYTES);
        EXPECT_EQ(from.port, t.local_address().port);
        requests += 1;
    }
    EXPECT_GE(requests, 8);  // 0.96 s of steps
    EXPECT_LE(requests, 10);

    EXPECT_TRUE(t.update(105.0).ok());  // exactly the time-out: not more than it
    const Status s = t.update(105.01);
    EXPECT_FALSE(s.ok());
    EXPECT_EQ(s.message(), "connection request timed out");
    EXPECT_TRUE(t.is_disconnected());
    EXPECT_FALSE(t.update(106.0).ok());
    EXPECT_FALSE(t.send_message(1, std::vector<uint8_t>{1}));
}

// Reads and counts the datagrams waiting on `fd`.
int drain(int fd) {
    uint8_t buffer[2048];
    int n = 0;
    while (::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) >= 0) n += 1;
    return n;
}

// Sends `count` one-byte datagrams from `peer` to `to` and waits until the system has delivered
// them all (or dropped those with no room). The sends and a last datagram to `marker` leave from
// one processor, whose queue of loopback datagrams the system delivers in order, so the marker's
// arrival means every datagram before it is where it goes. False if a send fails or the marker
// never comes.
bool flood(UdpSocket& peer, const Ipv4Address& to, int count, UdpSocket& marker) {
    cpu_set_t was;
    if (pthread_getaffinity_np(pthread_self(), sizeof was, &was) != 0) return false;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    if (pthread_setaffinity_np(pthread_self(), sizeof one, &one) != 0) return false;
    const uint8_t byte = 0;
    bool sent = true;
    for (int i = 0; i < count && sent; ++i) sent = peer.send_to(to, {&byte, 1}).ok();
    sent = sent && peer.send_to(marker.local_address(), {&byte, 1}).ok();
    pthread_setaffinity_np(pthread_self(), sizeof was, &was);
    if (!sent) return false;
    pollfd p{marker.fd(), POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(test::STUCK_AFTER).count())) != 1) return false;
    return drain(marker.fd()) == 1;
}

// A flood of datagrams costs one update at most its cap of reads; the rest wait for the next.
TEST(TransportClient, OneUpdateReadsAtMostItsCapOfDatagrams) {
    constexpr int CAP = TransportClient::MAX_DATAGRAMS_PER_UPDATE;
    auto silent = UdpSocket::bind({{127, 0, 0, 1}, 0});
    auto peer = UdpSocket::bind({{127, 0, 0, 1}, 0});
    auto marker = UdpSocket::bind({{127, 0, 0, 1}, 0});
    auto socket = UdpSocket::bind();
    ASSERT_TRUE(silent.ok() && peer.ok() && marker.ok() && socket.ok());
    auto client = TransportClient::create(token_for(silent->local_address()), std::move(*socket), match_channels(), 100.0);
    ASSERT_TRUE(client.ok());
    TransportClient& t = *client;
    const Ipv4Address to{{127, 0, 0, 1}, t.local_address().port};

    const int most = CAP + 1000;
    ASSERT_TRUE(flood(*peer, to, most, *marker));
    const int held = drain(t.socket_fd());
    if (held < most) GTEST_SKIP() << "the system holds only " << held << " datagrams for one socket";

    const struct {
        int sent;
        int updates;
        int left;  // datagrams still waiting after the updates
    } rows[] = {{CAP, 1, 0}, {most, 1, most - CAP}, {most, 2, 0}};
    double now = 100.0;
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.sent << " datagrams, " << row.updates << " updates");
        ASSERT_TRUE(flood(*peer, to, row.sent, *marker));
        for (int i = 0; i < row.updates; ++i, now += 0.016) EXPECT_TRUE(t.update(now).ok());
        EXPECT_EQ(drain(t.socket_fd()), row.left);
    }
}

}  // namespace
}  // namespace quill
