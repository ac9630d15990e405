// netcode packets against the protocol description's worked bytes, and the replay window.
#include "transport/netcode_packet.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include "transport/base64.h"
#include "transport/transport_test_support.h"

namespace quill {
namespace {

// One key per direction, so each case can show that the other direction's key fails.
const SessionKey C2S = test::key_from(0x20);
const SessionKey S2C = test::key_from(0x40);

// Checks the length against the constant, the leading bytes directly, and the whole request
// through its SHA-256 digest.
TEST(NetcodePacket, ConnectionRequestMatchesTheWorkedBytes) {
    const auto token = read_connect_token(base64_decode(test::worked_token_text()));
    ASSERT_TRUE(token.ok());
    std::vector<uint8_t> out;
    write_connection_request(*token, out);
    ASSERT_EQ(out.size(), CONNECTION_REQUEST_BYTES);
    const auto start = test::hex(
        "004e4554 434f4445 20312e30 32008877 66554433 22111ef1 53650000 00008081"
        "82838485 86878889 8a8b8c8d 8e8f9091 92939495 9697");
    EXPECT_TRUE(std::equal(start.begin(), start.end(), out.begin()));
    EXPECT_EQ(test::sha256_hex(out), "a33cdebb036a080751db16f154768ed6d776d54042cccd1f245578d35374d9ca");
}

// `body` and `wire` are hex text. `client_to_server` picks the key, C2S or S2C.
struct SealCase {
    const char* name;
    NetcodePacketType type;
    uint64_t sequence;
    const char* body;
    bool client_to_server;
    const char* wire;
};

TEST(NetcodePacket, SealsAndOpensTheWorkedPackets) {
    // The sequences cover each width: 1 << 63 needs 8 bytes, 0 and 1 need 1, 1000 needs 2 and
    // 70000 needs 3. Two cases have empty bodies, so only a tag is sealed.
    const SealCase cases[] = {
        {"denied", NetcodePacketType::Denied, 1ull << 63, "", false,
         "81000000 00000000 80cfc837 6cb17383 66fee7bc 9802d1ab 28"},
        {"keep-alive from server", NetcodePacketType::KeepAlive, 0, "00000000 10000000", false,
         "1400861e 3682f451 a74e8101 3dbd6071 888d6c1b 644d9612 eb5a"},
        {"payload from server", NetcodePacketType::Payload, 1, "deadbeef", false,
         "150127d2 81c0f0c1 f9c819ab 481cd406 2277bced 7be6"},
        {"keep-alive from client", NetcodePacketType::KeepAlive, 2, "00000000 00000000", true,
         "1402ccd5 80a17e0e 7433cc26 0d8808d4 f9c58914 89cc61f9 0467"},
        {"payload hello", NetcodePacketType::Payload, 1000, "68656c6c6f", true,
         "25e803cc 0536f61d 026c5b6f e376e0ee 0a909371 9325af58"},
        {"disconnect", NetcodePacketType::Disconnect, 70000, "", true,
         "36701101 5b48f4c4 3a97ec62 2d3fce67 4e6ff663"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SessionKey& key = c.client_to_server ? C2S : S2C;
        const auto body = test::hex(c.body);
        std::vector<uint8_t> out;
        // Seals into an empty vector, so `out` is exactly the packet.
        seal_packet(c.type, c.sequence, body, key, test::WORKED_PROTOCOL_ID, out);
        EXPECT_EQ(out, test::hex(c.wire));

        auto wire = test::hex(c.wire);
        const auto header = read_packet_header(wire);
        ASSERT_TRUE(header);
        EXPECT_EQ(header->type, c.type);
        EXPECT_EQ(header->sequence, c.sequence);
        // Copied before open_packet, because opening decrypts `wire` in place.
        auto tampered = wire;
        const auto opened = open_packet(wire, *header, key, test::WORKED_PROTOCOL_ID);
        ASSERT_TRUE(opened);
        EXPECT_EQ(std::vector<uint8_t>(opened->begin(), opened->end()), body);
        // The prefix is bound into the tag.
        tampered[0] ^= 1;
        const auto tampered_header = read_packet_header(tampered);
        if (tampered_header) {
            EXPECT_FALSE(open_packet(tampered, *tampered_header, key, test::WORKED_PROTOCOL_ID));
        }
        // The wrong direction's key fails too.
        auto again = test::hex(c.wire);
        EXPECT_FALSE(open_packet(again, *header, c.client_to_server ? S2C : C2S, test::WORKED_PROTOCOL_ID));
    }
}

TEST(NetcodePacket, ChallengeAndResponseMatchTheWorkedDigests) {
    // The challenge token is given only by its digest: rebuild it the way the server seals it
    // (client id, user data 00..ff, challenge key 60..7f, challenge sequence 0).
    std::array<uint8_t, 284> plain{};
    for (int i = 0; i < 8; ++i) plain[i] = static_cast<uint8_t>(0x0123456789abcdefull >> (8 * i));
    for (int i = 0; i < 256; ++i) plain[8 + i] = static_cast<uint8_t>(i);
    const SessionKey challenge_key = test::key_from(0x60);
    std::array<uint8_t, 12> nonce{};
    std::vector<uint8_t> challenge_token(300);
    unsigned long long n = 0;
    crypto_aead_chacha20poly1305_ietf_encrypt(challenge_token.data(), &n, plain.data(), plain.size(), nullptr, 0,
                                              nullptr, nonce.data(), challenge_key.data());
    ASSERT_EQ(test::sha256_hex(challenge_token), "43802630ec4593ffe38ddc2b1dbf433d39c741b42c7d8e3603ea69aa13b591a8");

    // 8 zero bytes plus the 300-byte token give a 308-byte body, equal to CHALLENGE_BODY_BYTES.
    std::vector<uint8_t> body(8, 0);
    body.insert(body.end(), challenge_token.begin(), challenge_token.end());
    std::vector<uint8_t> challenge, response;
    seal_packet(NetcodePacketType::Challenge, (1ull << 63) + 1, body, S2C, test::WORKED_PROTOCOL_ID, challenge);
    seal_packet(NetcodePacketType::Response, 1, body, C2S, test::WORKED_PROTOCOL_ID, response);
    // The challenge's sequence (1 << 63) + 1 needs 8 bytes: 1 + 8 + 308 + 16 = 333. The response's
    // sequence 1 needs one byte: 1 + 1 + 308 + 16 = 326.
    EXPECT_EQ(challenge.size(), 333u);
    EXPECT_EQ(test::sha256_hex(challenge), "54f64ba7027c20be503c606ba17a5fa614d34604d1a5c3899d77fd4cb39b1fe1");
    EXPECT_EQ(response.size(), 326u);
    EXPECT_EQ(test::sha256_hex(response), "09c25370c1806cf7fb907b7eb466da0ca8ae2f2229d86cf575f322aa1e374aca");
}

TEST(NetcodePacket, HeaderReaderDropsMalformedPrefixes) {
    // 17 bytes is under the 18-byte minimum. Prefix 0x00 is type 0, 0x17 is type 7 and 0x1f is
    // type 15; 0x05 declares 0 sequence bytes and 0x95 declares 9. With 0x85, 8 sequence bytes
    // need 1 + 8 + 16 = 25 bytes, more than the 24 given.
    const struct { const char* name; std::vector<uint8_t> bytes; } cases[] = {
        {"17 bytes", std::vector<uint8_t>(17, 0x15)},
        {"request type", std::vector<uint8_t>(1078, 0x00)},
        {"type 7", std::vector<uint8_t>(40, 0x17)},
        {"type 15", std::vector<uint8_t>(40, 0x1f)},
        {"no sequence bytes", std::vector<uint8_t>(40, 0x05)},
        {"nine sequence bytes", std::vector<uint8_t>(40, 0x95)},
        {"no room for the tag", std::vector<uint8_t>(24, 0x85)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(read_packet_header(c.bytes));
    }
    // A longer sequence than needed is still read.
    std::vector<uint8_t> padded = test::hex("35 07 00 00");
    padded.resize(40);
    const auto h = read_packet_header(padded);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->sequence, 7u);
    EXPECT_EQ(h->header_bytes, 4u);
}

TEST(ReplayWindow, DropsRepeatsAndTheTooOld) {
    ReplayWindow w;
    EXPECT_FALSE(w.already_received(0));
    w.record(300);
    const struct { uint64_t seq; bool dropped; } cases[] = {
        {44, true}, {45, false}, {300, true}, {299, false}, {1000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seq);
        EXPECT_EQ(w.already_received(c.seq), c.dropped);
    }
    // After this, 744 = 1000 - 256 is too old, 745 maps to an empty slot 233, and 1000 sits in
    // slot 232.
    w.record(1000);
    EXPECT_TRUE(w.already_received(1000));
    EXPECT_TRUE(w.already_received(744));
    EXPECT_FALSE(w.already_received(745));
    // Clears both the newest sequence and the slots, so 300 reads as new again.
    w.reset();
    EXPECT_FALSE(w.already_received(300));
}

}  // namespace
}  // namespace quill
