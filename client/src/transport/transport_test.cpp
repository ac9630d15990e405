// The transport client on a real socket with the clock injected: a server that never answers.
#include "transport/transport.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace quill
