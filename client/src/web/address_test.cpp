/*
 * Table-driven checks of the address helpers: percent_encode keeps only unreserved bytes,
 * is_loopback_host accepts only names of this machine, and check_address lets https go anywhere
 * but plain http only to a loopback host. Each row runs under SCOPED_TRACE, so a failure names its
 * input.
 */
#include "web/address.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

TEST(PercentEncode, KeepsUnreservedBytesOnly) {
    // The embedded-zero row needs std::string with an explicit length of 2, since a C string would
    // end at its first byte.
    const struct {
        std::string in;
        const char* want;
    } cases[] = {
        {"user-1_a.b~Z9", "user-1_a.b~Z9"},  // ordinary ids stay as they are
        {"u1/../me", "u1%2F..%2Fme"},
        {"m#1&x=+", "m%231%26x%3D%2B"},
        {"a b?%", "a%20b%3F%25"},
        {"é", "%C3%A9"},
        {std::string("\0\xff", 2), "%00%FF"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(percent_encode(c.in), c.want);
    }
}

// The false rows only begin like this machine ("127.0.0.1.evil.test"), have a part out of range
// (256), a sign before a number, three parts, or a different IPv6 address.
TEST(LoopbackHost, OnlyThisMachine) {
    const struct {
        const char* host;
        bool want;
    } cases[] = {
        {"localhost", true},        {"LocalHost", true},       {"127.0.0.1", true},
        {"127.255.3.4", true},      {"[::1]", true},           {"::1", true},
        {"127.0.0.1.evil.test", false}, {"127.0.0", false},    {"127.0.0.256", false},
        {"128.0.0.1", false},       {"0.0.0.0", false},        {"localhost.evil.test", false},
        {"127.0.0.+1", false},      {"", false},               {"[::2]", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(is_loopback_host(c.host), c.want);
    }
}

TEST(CheckAddress, HttpsAnywherePlainHttpOnlyHere) {
    const struct {
        const char* url;
        bool ok;
    } cases[] = {
        {"https://play.example/api/auth/login", true},
        {"HTTPS://play.example/api", true},
        {"http://127.0.0.1:8080/api", true},
        {"http://localhost/api", true},
        {"http://[::1]:9/x", true},
        {"http://play.example/api", false},
        {"http://127.0.0.1.nip.example/api", false},
        {"ftp://127.0.0.1/x", false},
        {"file:///etc/passwd", false},
        {"no scheme at all", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(check_address(c.url).ok(), c.ok);
    }
    // The origin lower-cases the host and gives 443, the port https implies, when the address
    // names none.
    Result<AddressOrigin> a = check_address("https://Play.Example/api");
    ASSERT_TRUE(a.ok());
    EXPECT_EQ(*a, (AddressOrigin{"https", "play.example", "443"}));
}

}  // namespace
}  // namespace quill
