// Reading the worked connect token and the ways a token is refused.
#include "transport/connect_token.h"

#include <gtest/gtest.h>

#include "transport/base64.h"
#include "transport/transport_test_support.h"

namespace quill {
namespace {

// The digest ties the test to one fixed token text: a changed fixture fails here before any field
// check runs.
TEST(ConnectToken, ReadsTheWorkedToken) {
    const auto bytes = base64_decode(test::worked_token_text());
    ASSERT_EQ(test::sha256_hex(bytes), "e6ad7e8e66a76b30c7fe66b246d0a10e546e63213f8f65501b7a4e77a7a185e7");
    const auto t = read_connect_token(bytes);
    ASSERT_TRUE(t.ok()) << t.message();
    EXPECT_EQ(t->protocol_id, test::WORKED_PROTOCOL_ID);
    EXPECT_EQ(t->create_timestamp, 1700000000u);
    EXPECT_EQ(t->expire_timestamp, 1700000030u);
    EXPECT_EQ(t->timeout_seconds, 5);
    // The IPv6 entry [::1]:40001 is skipped: the socket is IPv4.
    ASSERT_EQ(t->servers.size(), 1u);
    EXPECT_EQ(t->servers[0], (Ipv4Address{{127, 0, 0, 1}, 40000}));
    EXPECT_EQ(t->client_to_server_key, test::key_from(0x20));
    EXPECT_EQ(t->server_to_client_key, test::key_from(0x40));
    // Only the first byte of the nonce and of the sealed part are checked, which is enough to show
    // each was copied from the right offset.
    EXPECT_EQ(t->nonce[0], 0x80);
    EXPECT_EQ(t->sealed_private[0], 0x49);
}

TEST(ConnectToken, RefusesBrokenTokensWithoutQuotingThem) {
    const auto good = base64_decode(test::worked_token_text());
    // Each case either changes the length by `resize_by` or sets the byte at `at`. Offsets follow
    // the layout: version 0-12 (11 is its last digit), expire 29-36, nonce 37-60, sealed part
    // 61-1084, timeout 1085-1088, count 1089-1092, first address type 1093.
    const struct { const char* name; size_t at; uint8_t value; int resize_by; const char* error; } cases[] = {
        {"one byte short", 0, 0, -1, "2048 bytes"},
        {"one byte long", 0, 0, 1, "2048 bytes"},
        {"version", 11, '3', 0, "version"},
        {"expire before create", 30, 0x00, 0, "expires before"},  // expire 0x6553f11e -> 0x6553001e
        {"no addresses", 1089, 0, 0, "number of servers"},
        {"33 addresses", 1089, 33, 0, "number of servers"},
        {"unknown address type", 1093, 3, 0, "unknown type"},
        {"IPv6 only", 1089, 1, 0, "no IPv4"},  // first entry made IPv6 below
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto b = good;
        if (c.resize_by != 0) b.resize(b.size() + static_cast<size_t>(static_cast<ptrdiff_t>(c.resize_by)));
        else b[c.at] = c.value;
        // The count is set to 1 and the single entry's type to 2, so the list parses cleanly but
        // holds no IPv4 server.
        if (std::string_view(c.name) == "IPv6 only") b[1093] = 2;
        const auto t = read_connect_token(b);
        ASSERT_FALSE(t.ok());
        EXPECT_NE(t.message().find(c.error), std::string::npos) << t.message();
        // The error text must not contain this fixed fragment.
        EXPECT_EQ(t.message().find("TkVU"), std::string::npos);
    }
}

}  // namespace
}  // namespace quill
