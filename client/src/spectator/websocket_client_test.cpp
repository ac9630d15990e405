/*
 * Tests the address handling behind the spectator WebSocket client: splitting `ws`/`wss` addresses
 * into TLS flag, host, port and target; the addresses it refuses; resolving redirect `Location`
 * values against the current address; building the Host header; and whether a connection keeps or
 * gives back its read buffer. The last test opens real connections to a local feed test server,
 * one per row.
 */
#include "spectator/websocket_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "spectator/feed_test_server.h"

namespace quill {
namespace {

TEST(ParseWsUrl, SplitsSchemeHostPortAndTarget) {
    // Each case shows one rule: the port defaults to 80 or 443 by scheme, the scheme is matched
    // without regard to case, the fragment is dropped, an empty path becomes "/", IPv6 brackets
    // are removed from the host, and a bare query gets a "/" in front of it.
    const struct { const char* url; WsUrl want; } cases[] = {
        {"ws://feed.example/ws/spectate", {false, "feed.example", "80", "/ws/spectate"}},
        {"WSS://feed.example:8443/a?b=1#frag", {true, "feed.example", "8443", "/a?b=1"}},
        {"wss://feed.example", {true, "feed.example", "443", "/"}},
        {"ws://[::1]:9000/x", {false, "::1", "9000", "/x"}},
        {"ws://h?x", {false, "h", "80", "/?x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const Result<WsUrl> got = parse_ws_url(c.url);
        ASSERT_TRUE(got) << got.message();
        EXPECT_EQ(*got, c.want);
    }
}

TEST(ParseWsUrl, RefusesWhatItCannotConnectTo) {
    // Only the start of each error is compared. An empty host, port 0, port 65536, a non-digit
    // port and an unclosed IPv6 bracket all fall under "invalid address".
    const struct { const char* url; const char* want; } cases[] = {
        {"/ws/spectate", "invalid address"},
        {"http://feed.example/ws", "unsupported scheme \"http\""},
        {"ws://user:secret@feed.example/", "credentials in the address are not supported"},
        {"ws://:80/", "invalid address"},
        {"ws://h:0/", "invalid address"},
        {"ws://h:65536/", "invalid address"},
        {"ws://h:8x/", "invalid address"},
        {"ws://[::1/", "invalid address"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const Result<WsUrl> got = parse_ws_url(c.url);
        ASSERT_FALSE(got);
        EXPECT_THAT(got.message(), ::testing::StartsWith(c.want));
    }
}

TEST(ResolveRedirect, FollowsEachLocationForm) {
    const WsUrl from{false, "a.example", "8000", "/dir/feed?q=1"};
    const WsUrl from_tls{true, "a.example", "443", "/dir/feed"};
    // An `http` or `https` location maps to `ws` or `wss`. A scheme-relative location keeps the
    // TLS flag of `from`, an absolute path keeps its host and port, and a relative path replaces
    // the last segment of its target and drops its query: "/dir/feed?q=1" with "next/feed" gives
    // "/dir/next/feed".
    const struct { const char* name; WsUrl from; const char* location; WsUrl want; } cases[] = {
        {"absolute ws", from, "ws://b.example:9/x", {false, "b.example", "9", "/x"}},
        {"http counts as ws", from, "http://b.example/x", {false, "b.example", "80", "/x"}},
        {"https counts as wss", from, "https://b.example/x", {true, "b.example", "443", "/x"}},
        {"ws to wss", from, "wss://b.example/x", {true, "b.example", "443", "/x"}},
        {"scheme-relative keeps tls", from_tls, "//c.example/y", {true, "c.example", "443", "/y"}},
        {"absolute path", from, "/other?z", {false, "a.example", "8000", "/other?z"}},
        {"relative path", from, "next/feed", {false, "a.example", "8000", "/dir/next/feed"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<WsUrl> got = resolve_redirect(c.from, c.location);
        ASSERT_TRUE(got) << got.message();
        EXPECT_EQ(*got, c.want);
    }
}

// From `wss`, both `ws` and `http` count as a step down to plain `ws` and are refused; a scheme
// outside the four known ones is refused whatever the starting scheme.
TEST(ResolveRedirect, NeverLeavesTlsOrTheKnownSchemes) {
    const WsUrl from_tls{true, "a.example", "443", "/"};
    EXPECT_THAT(resolve_redirect(from_tls, "ws://a.example/x").message(), ::testing::StartsWith("refused a redirect from wss to ws"));
    EXPECT_THAT(resolve_redirect(from_tls, "http://a.example/x").message(), ::testing::StartsWith("refused a redirect from wss to ws"));
    EXPECT_THAT(resolve_redirect(from_tls, "ftp://a.example/x").message(), ::testing::StartsWith("redirect to an unsupported scheme"));
}

// The port is left out only when it is the default for the URL's own scheme, so 443 on plain `ws`
// is kept; an IPv6 host is bracketed only when the port has to follow it.
TEST(HostHeader, AddsTheOnlyNonDefaultPortAndBracketsV6) {
    EXPECT_EQ(host_header({false, "h", "80", "/"}), "h");
    EXPECT_EQ(host_header({false, "h", "443", "/"}), "h:443");
    EXPECT_EQ(host_header({true, "h", "443", "/"}), "h");
    EXPECT_EQ(host_header({true, "::1", "8443", "/"}), "[::1]:8443");
}

// The read buffer a large message grew is given back once the message is read; one within the
// keep size stays for the next message.
TEST(WsConnectionBuffer, ALargeMessagesBufferIsGivenBack) {
    // One size sits below the keep limit and one above it. A kept buffer must still hold at least
    // the whole message; a buffer given back must have shrunk to the keep size or less.
    const struct {
        size_t message_bytes;
        bool kept;
    } rows[] = {{KEEP_READ_BUFFER_BYTES / 2, true}, {2 * KEEP_READ_BUFFER_BYTES, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.message_bytes);
        // A fresh server and connection for each row, so one row's buffer cannot carry over into
        // the next.
        feed_test::FeedServer server({"--mode", "big", "--size", std::to_string(row.message_bytes)});
        Result<WsConnection> ws = WsConnection::open(server.base() + "/ws/spectate", WsClientOptions{});
        ASSERT_TRUE(ws.ok()) << ws.message();
        const Result<WsMessage> m = ws->read();
        ASSERT_TRUE(m.ok()) << m.message();
        EXPECT_EQ(m->payload.size(), row.message_bytes);
        if (row.kept) EXPECT_GE(ws->read_buffer_capacity(), row.message_bytes);
        else EXPECT_LE(ws->read_buffer_capacity(), KEEP_READ_BUFFER_BYTES);
    }
}

}  // namespace
}  // namespace quill
