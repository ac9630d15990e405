// The netcode client's handshake, deadlines, server list and disconnects on an injected clock.
#include "transport/netcode_client.h"

#include <gtest/gtest.h>

#include "transport/transport_test_support.h"

namespace quill {
namespace {

// Three ports on one host. STRANGER never appears in a token, so it stands for an address the
// client must ignore.
const Ipv4Address SERVER_A{{127, 0, 0, 1}, 40000};
const Ipv4Address SERVER_B{{127, 0, 0, 1}, 40001};
const Ipv4Address STRANGER{{127, 0, 0, 1}, 40002};

ConnectToken make_token(std::vector<Ipv4Address> servers, int32_t timeout_s = 5, uint64_t lifetime_s = 30) {
    ConnectToken t;
    t.protocol_id = test::WORKED_PROTOCOL_ID;
    t.create_timestamp = 1700000000;
    // The lifetime enters only as expire - create, which is what the client uses as each attempt's
    // budget.
    t.expire_timestamp = t.create_timestamp + lifetime_s;
    t.timeout_seconds = timeout_s;
    t.servers = std::move(servers);
    t.client_to_server_key = test::key_from(0x20);
    t.server_to_client_key = test::key_from(0x40);
    return t;
}

// What the server would send, sealed with the server-to-client key.
std::vector<uint8_t> from_server(NetcodePacketType type, uint64_t seq, std::vector<uint8_t> body = {}) {
    std::vector<uint8_t> out;
    seal_packet(type, seq, body, test::key_from(0x40), test::WORKED_PROTOCOL_ID, out);
    return out;
}

// The body bytes are i * 7, which the handshake test rebuilds to check that the response echoes
// them.
std::vector<uint8_t> challenge(uint64_t seq = (1ull << 63)) {
    std::vector<uint8_t> body(CHALLENGE_BODY_BYTES);
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<uint8_t>(i * 7);
    return from_server(NetcodePacketType::Challenge, seq, body);
}

std::vector<uint8_t> keep_alive(uint64_t seq, uint32_t index = 3) {
    // The first four bytes are the little-endian client index (only its low byte is set, so values
    // above 255 are cut), and the next four give 8 max clients.
    return from_server(NetcodePacketType::KeepAlive, seq, {static_cast<uint8_t>(index), 0, 0, 0, 8, 0, 0, 0});
}

// Opens what the client sent, with the client-to-server key.
std::vector<uint8_t> open_sent(const Datagrams& d, size_t i, PacketHeader& header) {
    // Copied first because open_packet decrypts in place. The header is assumed to parse.
    std::vector<uint8_t> bytes(d.bytes(i).begin(), d.bytes(i).end());
    header = *read_packet_header(bytes);
    const auto body = open_packet(bytes, header, test::key_from(0x20), test::WORKED_PROTOCOL_ID);
    EXPECT_TRUE(body);
    return body ? std::vector<uint8_t>(body->begin(), body->end()) : std::vector<uint8_t>{};
}

// The payload, copied out of the datagram it was decrypted in.
std::optional<std::vector<uint8_t>> deliver(NetcodeClient& c, const Ipv4Address& from, std::vector<uint8_t> packet,
                                            double now) {
    // `packet` is taken by value so the in-place decryption has its own buffer; the payload span
    // points into it and is copied before returning.
    const auto payload = c.receive(from, packet, now);
    if (!payload) return std::nullopt;
    return std::vector<uint8_t>(payload->begin(), payload->end());
}

// Drives a full handshake: request, challenge, a 0.2 s step so the response is due, then the
// keep-alive. The caller's `now` is advanced and `out` cleared.
NetcodeClient connected_client(double& now, Datagrams& out) {
    NetcodeClient c(make_token({SERVER_A}), now);
    c.update(now, out);
    deliver(c, SERVER_A, challenge(), now);
    now += 0.2;
    c.update(now, out);
    deliver(c, SERVER_A, keep_alive(0), now);
    EXPECT_EQ(c.state(), NetcodeState::Connected);
    out.clear();
    return c;
}

TEST(NetcodeClient, TakesTheOnlyCopyOfTheKeys) {
    ConnectToken t = make_token({SERVER_A});
    NetcodeClient c(std::move(t), 0.0);
    // The moved-from token's keys are zeroed by the constructor.
    EXPECT_EQ(t.client_to_server_key, SessionKey{});
    EXPECT_EQ(t.server_to_client_key, SessionKey{});
    // The client still has them: its first packets are sealed with the real key.
    Datagrams out;
    c.update(0.0, out);
    deliver(c, SERVER_A, challenge(), 0.0);
    c.update(0.2, out);
    PacketHeader h;
    // Datagram 0 is the clear request and 1 is the sealed response. Opening it with the real
    // client-to-server key shows the client kept the keys.
    EXPECT_EQ(open_sent(out, 1, h).size(), CHALLENGE_BODY_BYTES);
}

TEST(NetcodeClient, HandshakeFollowsRequestChallengeResponseKeepAlive) {
    Datagrams out;
    NetcodeClient c(make_token({SERVER_A}), 10.0);
    c.update(10.0, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out.bytes(0).size(), CONNECTION_REQUEST_BYTES);
    EXPECT_EQ(out.to(0), SERVER_A);
    out.clear();
    c.update(10.05, out);
    EXPECT_EQ(out.size(), 0u);  // requests go out every 0.1 s, not every step
    // 10.11 - 10.0 = 0.11, more than 0.1, so a second request is due.
    c.update(10.11, out);
    EXPECT_EQ(out.size(), 1u);
    out.clear();

    EXPECT_FALSE(deliver(c, SERVER_A, challenge(), 10.12));
    EXPECT_EQ(c.state(), NetcodeState::SendingResponse);
    c.update(10.22, out);
    ASSERT_EQ(out.size(), 1u);
    PacketHeader h;
    const auto body = open_sent(out, 0, h);
    EXPECT_EQ(h.type, NetcodePacketType::Response);
    EXPECT_EQ(h.sequence, 2u);  // the two clear requests used 0 and 1
    std::vector<uint8_t> echoed(CHALLENGE_BODY_BYTES);
    for (size_t i = 0; i < echoed.size(); ++i) echoed[i] = static_cast<uint8_t>(i * 7);
    EXPECT_EQ(body, echoed);
    out.clear();

    deliver(c, SERVER_A, keep_alive(0, 5), 10.3);
    EXPECT_EQ(c.state(), NetcodeState::Connected);
    EXPECT_EQ(c.client_index(), 5u);
    EXPECT_EQ(c.max_clients(), 8u);
    // 10.41 - 10.22 = 0.19, so a keep-alive is due.
    c.update(10.41, out);
    ASSERT_EQ(out.size(), 1u);
    open_sent(out, 0, h);
    EXPECT_EQ(h.type, NetcodePacketType::KeepAlive);
}

TEST(NetcodeClient, DatagramsFromAnotherAddressChangeNothing) {
    Datagrams out;
    NetcodeClient c(make_token({SERVER_A}), 0.0);
    c.update(0.0, out);
    // Same IP with another port, and another IP with the same port; both count as another address.
    const Ipv4Address other_ip{{127, 0, 0, 2}, SERVER_A.port};
    deliver(c, STRANGER, challenge(), 0.1);
    deliver(c, other_ip, challenge(), 0.1);
    EXPECT_EQ(c.state(), NetcodeState::SendingRequest);

    double now = 0.0;
    NetcodeClient d = connected_client(now, out);
    EXPECT_FALSE(deliver(d, STRANGER, from_server(NetcodePacketType::Payload, 1, {1, 2}), now));
    deliver(d, STRANGER, from_server(NetcodePacketType::Disconnect, 2), now);
    // Keep-alives from the stranger do not keep the connection alive either.
    for (double t = now; t < now + 5.5; t += 0.5) deliver(d, STRANGER, keep_alive(static_cast<uint64_t>(t * 10) + 10), t);
    // last_received_ stays at the real server's last keep-alive, so 5.01 s later the connection
    // has timed out.
    d.update(now + 5.01, out);
    EXPECT_EQ(d.state(), NetcodeState::ConnectionTimedOut);
}

TEST(NetcodeClient, PayloadsOnlyWhenConnectedAndEachOnce) {
    Datagrams out;
    NetcodeClient c(make_token({SERVER_A}), 0.0);
    c.update(0.0, out);
    deliver(c, SERVER_A, challenge(), 0.0);
    // Still in SendingResponse, so the payload is dropped.
    EXPECT_FALSE(deliver(c, SERVER_A, from_server(NetcodePacketType::Payload, 1, {9}), 0.0));
    deliver(c, SERVER_A, keep_alive(2), 0.0);
    const auto p = deliver(c, SERVER_A, from_server(NetcodePacketType::Payload, 3, {7, 8}), 0.0);
    ASSERT_TRUE(p);
    EXPECT_EQ(*p, (std::vector<uint8_t>{7, 8}));
    EXPECT_FALSE(deliver(c, SERVER_A, from_server(NetcodePacketType::Payload, 3, {7, 8}), 0.0));  // replay
    // Up to 1,400 bytes arrive (slices need more than 1,200); 1,401 do not.
    EXPECT_TRUE(deliver(c, SERVER_A, from_server(NetcodePacketType::Payload, 4, std::vector<uint8_t>(1400, 1)), 0.0));
    EXPECT_FALSE(deliver(c, SERVER_A, from_server(NetcodePacketType::Payload, 5, std::vector<uint8_t>(1401, 1)), 0.0));
    // A datagram past 1,425 bytes is dropped before it is opened, so even an authentic one (eight
    // sequence bytes, 1,401 payload bytes) leaves its sequence number unused.
    const uint64_t far = uint64_t{1} << 56;
    const std::vector<uint8_t> oversized = from_server(NetcodePacketType::Payload, far, std::vector<uint8_t>(1401, 1));
    ASSERT_EQ(oversized.size(), MAX_PACKET_BYTES + 1);
    EXPECT_FALSE(deliver(c, SERVER_A, oversized, 0.0));
    // The same sequence number is accepted now, proving the oversized datagram did not record it.
    EXPECT_TRUE(deliver(c, SERVER_A, from_server(NetcodePacketType::Payload, far, std::vector<uint8_t>(1400, 1)), 0.0));
    // The send limit is 1,300 bytes, below the 1,400 accepted on receive.
    EXPECT_TRUE(c.send_payload(std::vector<uint8_t>(1300, 1), 0.0, out));
    EXPECT_FALSE(c.send_payload(std::vector<uint8_t>(1301, 1), 0.0, out));
    EXPECT_FALSE(c.send_payload({}, 0.0, out));
}

TEST(NetcodeClient, Deadlines) {
    struct Case {
        const char* name;
        int32_t timeout_s;
        uint64_t lifetime_s;
        int stage;  // 1: no answer, 2: challenge only, 3: connected then silent
        double quiet_until;
        NetcodeState want;
    };
    const Case cases[] = {
        {"request: exactly T is not more than T", 5, 30, 1, 5.0, NetcodeState::SendingRequest},
        {"request timed out", 5, 30, 1, 5.01, NetcodeState::RequestTimedOut},
        {"response timed out", 5, 30, 2, 5.01, NetcodeState::ResponseTimedOut},
        {"connection timed out", 5, 30, 3, 5.01, NetcodeState::ConnectionTimedOut},
        {"no time-out when T is negative", -1, 30, 3, 100.0, NetcodeState::Connected},
        {"token lifetime", -1, 30, 1, 30.0, NetcodeState::TokenExpired},
        {"lifetime 0 fails at once", -1, 0, 1, 0.0, NetcodeState::TokenExpired},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Datagrams out;
        NetcodeClient client(make_token({SERVER_A}, c.timeout_s, c.lifetime_s), 0.0);
        client.update(0.0, out);
        // The challenge at time 0 moves last_received_ to 0, so each stage's time-out runs from
        // the same moment.
        if (c.stage >= 2) deliver(client, SERVER_A, challenge(), 0.0);
        if (c.stage >= 3) deliver(client, SERVER_A, keep_alive(0), 0.0);
        // One update at quiet_until decides the case. With lifetime 0, the earlier update at 0.0
        // has already expired the token.
        client.update(c.quiet_until, out);
        EXPECT_EQ(client.state(), c.want) << netcode_state_text(client.state()) << ", not "
                                          << netcode_state_text(c.want) << ": the token's time-out and lifetime";
    }
}

TEST(NetcodeClient, DenialMovesToTheNextServerThenFails) {
    Datagrams out;
    NetcodeClient c(make_token({SERVER_A, SERVER_B}), 0.0);
    c.update(0.0, out);
    // Challenges and denials take sequences from 1 << 63 upward in these tests.
    deliver(c, SERVER_A, from_server(NetcodePacketType::Denied, 1ull << 63), 0.0);
    out.clear();
    // At 0.01 no request is due yet. The denial then moves the client to SERVER_B, and last_sent_
    // is reset.
    c.update(0.01, out);
    EXPECT_EQ(c.state(), NetcodeState::SendingRequest);
    EXPECT_EQ(c.server(), SERVER_B);
    // The reset last_sent_ makes the new attempt's request due at once, only 0.02 s in.
    c.update(0.02, out);  // the new attempt's request goes out at once
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out.to(0), SERVER_B);
    deliver(c, SERVER_A, challenge(), 0.03);  // the old server is now a stranger
    EXPECT_EQ(c.state(), NetcodeState::SendingRequest);
    deliver(c, SERVER_B, from_server(NetcodePacketType::Denied, (1ull << 63) + 1), 0.04);
    c.update(0.05, out);
    // SERVER_B was the last server, so the second denial ends in Denied.
    EXPECT_EQ(c.state(), NetcodeState::Denied);
}

TEST(NetcodeClient, ServerDisconnectAndOurOwn) {
    Datagrams out;
    double now = 0.0;
    NetcodeClient c = connected_client(now, out);
    deliver(c, SERVER_A, from_server(NetcodePacketType::Disconnect, 9), now);
    // The server's disconnect takes effect only in update.
    c.update(now, out);
    EXPECT_EQ(c.state(), NetcodeState::Disconnected);

    // `now` carries over from the first client, so this handshake starts at the later time.
    NetcodeClient d = connected_client(now, out);
    d.disconnect(out);
    EXPECT_EQ(d.state(), NetcodeState::Disconnected);
    ASSERT_EQ(out.size(), 10u);
    uint64_t first = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        PacketHeader h;
        EXPECT_TRUE(open_sent(out, i, h).empty());
        EXPECT_EQ(h.type, NetcodePacketType::Disconnect);
        if (i == 0) first = h.sequence;
        // The ten disconnects use consecutive sequence numbers, since each send uses up one.
        EXPECT_EQ(h.sequence, first + i);
    }
}

}  // namespace
}  // namespace quill
