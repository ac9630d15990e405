#include "spectator/feed.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/stuck_test_fixture.h"
#include "spectator/feed_test_server.h"

namespace quill {
namespace {

using feed_test::capture;
using feed_test::FeedServer;
using feed_test::Lines;
using feed_test::poll_until;
using feed_test::thread_names;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

TEST(SpectatorFeedUrl, DropsTrailingSlashesAndAppendsThePath) {
    const struct { const char* base; const char* want; } cases[] = {
        {"ws://feed.example:9000", "ws://feed.example:9000/ws/spectate"},
        {"wss://feed.example/match/7//", "wss://feed.example/match/7/ws/spectate"},
        {"wss://feed.example/", "wss://feed.example/ws/spectate"},
        {"///", "/ws/spectate"},
        {"", "/ws/spectate"},
    };
    for (const auto& c : cases) EXPECT_EQ(spectator_feed_url(c.base), c.want) << c.base;
}

struct FeedRun {
    std::vector<Bytes> payloads;
    std::vector<std::string> lines;
    std::string end_reason;  // the thread's control's, once it has ended
    bool ended = false;      // the thread ended within the stuck limit
};

// Runs the feed thread's body to its end (up to the stuck limit), then drains the channel.
FeedRun run_feed(const std::string& base, std::string ca_file = "", size_t max_message_bytes = FEED_MAX_MESSAGE_BYTES,
                 std::chrono::milliseconds open_time_limit = FEED_OPEN_TIME_LIMIT) {
    auto lines = std::make_shared<Lines>();
    FeedOptions options = capture(lines, std::move(ca_file));
    options.max_message_bytes = max_message_bytes;
    options.open_time_limit = open_time_limit;
    auto [tx, rx] = make_feed_channel();
    auto control = std::make_shared<FeedControl>();
    // Everything the thread uses is its own: a stuck one is left behind while the test goes on.
    std::packaged_task<void()> body([url = spectator_feed_url(base), options, control, tx = std::move(tx)]() mutable {
        run_spectator_feed(url, std::move(tx), options, control);
    });
    std::future<void> done = body.get_future();
    std::thread thread(std::move(body));
    const bool ended = done.wait_for(test::STUCK_AFTER) == std::future_status::ready;
    if (!ended) {
        ADD_FAILURE() << "feed thread still running after " << test::STUCK_AFTER.count() << " s";
        thread.detach();  // leaks the thread, but the test reports instead of hanging
        return {};
    }
    thread.join();
    FeedRun run;
    run.ended = true;
    run.lines = lines->copy();
    {
        std::lock_guard lock(control->mutex);
        run.end_reason = control->end_reason;
    }
    while (true) {
        Received<Bytes> r = rx.try_receive();
        if (r.status == ReceiveStatus::Empty) {
            ADD_FAILURE() << "the channel must report disconnection once the thread has ended";
            break;
        }
        if (r.status == ReceiveStatus::Disconnected) break;
        run.payloads.push_back(std::move(*r.value));
    }
    return run;
}

Bytes pattern_bytes(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i % 251);
    return b;
}

TEST(SpectatorFeed, ForwardsBinaryPayloadsInOrderAndSkipsTheRest) {
    FeedServer server({"--mode", "script"});
    const FeedRun run = run_feed(server.base());
    EXPECT_THAT(run.payloads, ElementsAre(Bytes{1, 2, 3}, Bytes{}, pattern_bytes(70000)));
    const std::string url = server.base() + "/ws/spectate";
    EXPECT_THAT(run.lines, ElementsAre("[spectate] Connecting to " + url + "\n", "[spectate] Connected\n",
                                       "[spectate] WebSocket reader exiting\n"));
}

TEST(SpectatorFeed, RefusedHandshakeGivesExactlyTwoLines) {
    FeedServer server({"--status", "403"});
    const FeedRun run = run_feed(server.base() + "//");
    EXPECT_TRUE(run.payloads.empty());
    EXPECT_THAT(run.lines, ElementsAre("[spectate] Connecting to " + server.base() + "/ws/spectate\n",
                                       "[spectate] WebSocket connect failed: HTTP error: 403 Forbidden\n"));
}

TEST(SpectatorFeed, FollowsThreeRedirectsButNotFour) {
    FeedServer server({"--mode", "script"});
    const FeedRun three = run_feed(server.base() + "/hop3");
    EXPECT_EQ(three.payloads.size(), 3u);
    ASSERT_EQ(three.lines.size(), 3u);
    EXPECT_EQ(three.lines[1], "[spectate] Connected\n");
    std::vector<std::string> paths;
    for (const nlohmann::json& e : server.log())
        if (e.contains("path")) paths.push_back(e["path"]);
    EXPECT_THAT(paths, ElementsAre("/hop3/ws/spectate", "/hop2/ws/spectate", "/hop1/ws/spectate", "/hop0/ws/spectate"));

    const FeedRun four = run_feed(server.base() + "/hop4");
    EXPECT_TRUE(four.payloads.empty());
    ASSERT_EQ(four.lines.size(), 2u);
    EXPECT_THAT(four.lines[1], StartsWith("[spectate] WebSocket connect failed: too many redirects"));
}

// Every request, redirected ones included, carries the handshake's own headers and nothing else.
TEST(SpectatorFeed, SendsOnlyTheHandshakeHeaders) {
    FeedServer server({"--mode", "script"});
    run_feed(server.base() + "/hop1");
    const std::vector<nlohmann::json> log = server.log();
    int requests = 0;
    for (const nlohmann::json& e : log) {
        if (!e.contains("headers")) continue;
        requests += 1;
        std::set<std::string> names;
        for (const auto& h : e["headers"]) {
            std::string name = h[0];
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            names.insert(name);
            if (name == "host") {
                EXPECT_EQ(h[1], "127.0.0.1:" + std::to_string(server.port()));
            }
        }
        EXPECT_EQ(names, (std::set<std::string>{"host", "upgrade", "connection", "sec-websocket-key", "sec-websocket-version"}))
            << e.dump();
    }
    EXPECT_EQ(requests, 2);
}

// A message up to the cap arrives; one past it ends the feed, the feed's own 64 MiB cap too.
TEST(SpectatorFeed, MessagesAboveTheCapEndTheFeed) {
    const struct { size_t size; size_t cap; bool arrives; } cases[] = {
        {1024, 1024, true},
        {1025, 1024, false},
        {(size_t{64} << 20) + 1, FEED_MAX_MESSAGE_BYTES, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes, cap " + std::to_string(c.cap));
        FeedServer server({"--mode", "big", "--size", std::to_string(c.size)});
        const FeedRun run = run_feed(server.base(), "", c.cap);
        if (c.arrives) {
            EXPECT_THAT(run.payloads, ElementsAre(Bytes(c.size, 'b')));
            continue;
        }
        EXPECT_TRUE(run.payloads.empty());
        EXPECT_THAT(run.lines, ElementsAre(StartsWith("[spectate] Connecting"), "[spectate] Connected\n",
                                           "[spectate] WebSocket reader exiting\n"));
    }
}

// A peer that sends without delivering (control frames at full speed, frames without payload, a
// message trickled in) ends the feed with its reason after the frame before it, and a close with
// a code or reason ends it with those; a plain close leaves no reason. The flood's pongs stay
// within the control-frame burst (the refill over the run aside), not millions.
TEST(SpectatorFeed, PeersThatSendWithoutDeliveringEndTheFeedWithTheirReason) {
    const Bytes frame = {0x96, 0xce, 0, 0, 0, 1, 0x90, 0x90, 0x90, 0xce, 0, 0, 0, 7, 0x02};
    const WsReadLimits limits;
    const struct {
        const char* mode;
        std::string reason;
    } cases[] = {
        {"ping-flood", "too many control frames"},
        {"empty-cont-flood", "frames that carry no data"},
        {"slow-hold", "a message not completed within 5 s"},
        {"stalled-hold", "a message not completed within 5 s"},
        // Its start came off the socket with the frame before it: the clock starts with the read.
        {"taken-hold", "a message not completed within 5 s"},
        // One byte of a header, no whole header: the clock starts with that byte.
        {"header-byte-hold", "a message not completed within 5 s"},
        {"close-reason-hold", "closed by the server: 1011 server restarting"},
        {"masked-hold", "The WebSocket frame was masked"},  // a protocol error, in Beast's words
        {"close-hold", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + ": a message stalled past its 5 s time limit ends the feed");
        FeedServer server({"--mode", c.mode});
        const FeedRun run = run_feed(server.base());
        EXPECT_THAT(run.payloads, ElementsAre(frame));
        EXPECT_THAT(run.lines, ElementsAre(StartsWith("[spectate] Connecting"), "[spectate] Connected\n",
                                           "[spectate] WebSocket reader exiting\n"));
        EXPECT_EQ(run.end_reason, c.reason);
        if (std::string(c.mode).ends_with("flood")) {
            ASSERT_TRUE(poll_until([&] { return server.logged("flooded"); }));
            for (const nlohmann::json& e : server.log()) {
                if (e.contains("pongs")) {
                    EXPECT_LE(e["pongs"].get<uint64_t>(), 2u * limits.control_frame_burst);
                }
            }
        }
    }
}

uint32_t sequence_number(const Bytes& b) {
    return b.size() < 4 ? UINT32_MAX : (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
}

// A server that sends as fast as TCP lets it: the reader waits whenever the channel is full, so
// the queue never passes its caps, and every message still arrives, in order. Caps of 0: the
// feed as the screen starts it, with the channel's own caps.
TEST(SpectatorFeed, AFloodWaitsForRoomAndLosesNothing) {
    const struct {
        const char* name;
        size_t max_messages;
        size_t max_bytes;
        int size;
        uint32_t count;
        size_t full_at;
    } cases[] = {
        {"message cap", 16, size_t{1} << 20, 100, 3000, 16},
        {"byte cap", 1000, 64 * 1024, 10000, 3000, 6},
        {"the screen's feed", 0, 0, 100, FEED_MAX_QUEUED_MESSAGES + 1000, FEED_MAX_QUEUED_MESSAGES},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t COUNT = c.count;
        FeedServer server({"--mode", "flood", "--count", std::to_string(COUNT), "--size", std::to_string(c.size)});
        auto lines = std::make_shared<Lines>();
        std::future<void> exited = lines->exited.get_future();
        FeedReceiver rx;
        std::thread reader;
        SpectatorFeed feed;
        if (c.max_messages == 0) {
            feed = start_spectator_feed(server.base(), capture(lines));
            rx = std::move(feed.frames);
        } else {
            auto [tx, channel_rx] = make_feed_channel(c.max_messages, c.max_bytes);
            rx = std::move(channel_rx);
            reader = std::thread([&, tx = std::move(tx)]() mutable {
                run_spectator_feed(spectator_feed_url(server.base()), std::move(tx), capture(lines));
            });
        }
        // The reader fills the channel and then has to wait for the screen.
        EXPECT_TRUE(poll_until([&] { return rx.load().values == c.full_at; }));
        uint32_t next = 0;
        while (true) {
            Received<Bytes> r = rx.receive_until(Clock::now() + test::STUCK_AFTER);
            if (r.status != ReceiveStatus::Value) {
                EXPECT_EQ(r.status, ReceiveStatus::Disconnected);
                break;
            }
            ASSERT_EQ(r.value->size(), static_cast<size_t>(c.size));
            ASSERT_EQ(sequence_number(*r.value), next) << "lost or out of order";
            next += 1;
        }
        if (reader.joinable()) reader.join();
        EXPECT_EQ(exited.wait_for(test::STUCK_AFTER), std::future_status::ready);
        EXPECT_EQ(next, COUNT);
        EXPECT_EQ(rx.peak_load().values, c.full_at);
        EXPECT_LE(rx.peak_load().bytes, c.max_bytes == 0 ? FEED_MAX_QUEUED_BYTES : c.max_bytes);
        EXPECT_EQ(lines->copy().back(), "[spectate] WebSocket reader exiting\n");
        EXPECT_TRUE(feed_test::no_feed_thread_left());
    }
}

// The screen leaves while the reader waits for room: the reader ends at once, the connection
// closes and the queue's memory goes with the receiving end.
TEST(SpectatorFeed, LeavingWhileTheChannelIsFullEndsTheReader) {
    FeedServer server({"--mode", "flood", "--count", "0", "--size", "100"});
    auto lines = std::make_shared<Lines>();
    std::future<void> exited = lines->exited.get_future();
    auto [tx, channel_rx] = make_feed_channel(16, size_t{1} << 20);
    FeedReceiver rx = std::move(channel_rx);  // a lambda below reads it: not a structured binding
    std::thread reader([&, tx = std::move(tx)]() mutable {
        run_spectator_feed(spectator_feed_url(server.base()), std::move(tx), capture(lines));
    });
    ASSERT_TRUE(poll_until([&] { return rx.load().values == 16; }));
    rx = FeedReceiver();
    if (exited.wait_for(test::STUCK_AFTER) != std::future_status::ready) {
        reader.detach();
        FAIL() << "the reader still waits for room after the screen left";
    }
    reader.join();
    EXPECT_TRUE(poll_until([&] { return server.logged("flooded"); })) << "the server still sends";
}

// Servers that keep the TCP connection open after a close message or a protocol violation: the
// feed ends all the same, closing the connection from our side. The valid text message before
// is skipped and the frame after it still arrives.
TEST(SpectatorFeed, EndsWhenTheServerKeepsTheConnectionOpen) {
    const Bytes frame = {0x96, 0xce, 0, 0, 0, 1, 0x90, 0x90, 0x90, 0xce, 0, 0, 0, 7, 0x02};
    for (const char* mode : {"close-hold", "overcap-hold", "hugelen-hold", "badtext-hold"}) {
        SCOPED_TRACE(mode);
        FeedServer server({"--mode", mode});
        const FeedRun run = run_feed(server.base());
        ASSERT_TRUE(run.ended) << "the server keeps the connection open: our side ends it CLOSE_WAIT (1 s) after the close";
        EXPECT_THAT(run.payloads, ElementsAre(frame));
        EXPECT_THAT(run.lines, ElementsAre(StartsWith("[spectate] Connecting"), "[spectate] Connected\n",
                                           "[spectate] WebSocket reader exiting\n"));
        EXPECT_TRUE(poll_until([&] { return server.logged("client_closed") || server.logged("gave_up"); }));
        EXPECT_TRUE(server.logged("client_closed")) << "the server had to give up";
    }
}

// Servers that keep the connection open and send nothing more the screen would take: dropping
// the feed (the screen leaving) ends the connection from our side and the thread with it.
TEST(SpectatorFeed, LeavingEndsTheThreadWhateverTheServerSends) {
    constexpr size_t BIG = size_t{4} << 20;
    for (const std::string mode : {"silent-hold", "text-hold", "ping-hold"}) {
        SCOPED_TRACE(mode);
        FeedServer server({"--mode", mode, "--size", std::to_string(BIG)});
        auto lines = std::make_shared<Lines>();
        std::future<void> exited = lines->exited.get_future();
        SpectatorFeed feed = start_spectator_feed(server.base(), capture(lines));
        // The frame, and the silent server's big message: after them the thread can only read.
        for (size_t i = 0; i < (mode == "silent-hold" ? 2u : 1u); ++i)
            ASSERT_EQ(feed.frames.receive_until(Clock::now() + test::STUCK_AFTER).status, ReceiveStatus::Value);
        feed = SpectatorFeed{};
        ASSERT_EQ(exited.wait_for(test::STUCK_AFTER), std::future_status::ready) << "the thread still reads";
        EXPECT_EQ(lines->copy().back(), "[spectate] WebSocket reader exiting\n");
        EXPECT_TRUE(poll_until([&] { return server.logged("client_closed") || server.logged("gave_up"); }));
        EXPECT_TRUE(server.logged("client_closed")) << "the server had to give up";
        EXPECT_TRUE(feed_test::no_feed_thread_left());
    }
}

// A server that takes the connection but never completes its upgrade answer, or (wss) never
// answers the TLS handshake: opening gives up at its time limit and closes the connection. The
// limit holds for the redirects together: three hops answered 0.6 s apart pass a 1 s limit.
TEST(SpectatorFeed, OpeningGivesUpAtItsTimeLimit) {
    const struct {
        const char* mode;
        const char* scheme;
        const char* path;
        const char* hop_delay;
        std::chrono::milliseconds limit;
        const char* want;
    } cases[] = {
        {"mute-upgrade", "ws", "", "0", std::chrono::seconds(1), "handshake failed: no answer within 1 s"},
        {"endless-headers", "ws", "", "0", std::chrono::seconds(1), "handshake failed: no answer within 1 s"},
        {"mute-upgrade", "wss", "", "0", std::chrono::seconds(1), "TLS handshake failed: no answer within 1 s"},
        {"script", "ws", "/hop3", "0.6", std::chrono::seconds(1), "handshake failed: no answer within 1 s"},
        {"mute-upgrade", "ws", "", "0", FEED_OPEN_TIME_LIMIT, "handshake failed: no answer within 10 s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.scheme) + " " + c.mode + c.path);
        FeedServer server({"--mode", c.mode, "--hop-delay", c.hop_delay});
        const FeedRun run = run_feed(server.base(c.scheme) + c.path, "", FEED_MAX_MESSAGE_BYTES, c.limit);
        EXPECT_TRUE(run.payloads.empty());
        EXPECT_THAT(run.lines, ElementsAre(StartsWith("[spectate] Connecting"),
                                           "[spectate] WebSocket connect failed: " + std::string(c.want) + "\n"));
        if (std::string_view(c.mode) == "script") continue;  // that server logs no connection it never answered
        EXPECT_TRUE(poll_until([&] { return server.logged("client_closed") || server.logged("gave_up"); }));
        EXPECT_TRUE(server.logged("client_closed"));
    }
}

// Upgrade answers the client cannot take: headers past its limit, an extension or a subprotocol
// it did not ask for. Opening fails at once and nothing is read.
TEST(SpectatorFeed, RefusesAnUpgradeAnswerItDidNotAskFor) {
    const struct { const char* mode; const char* want; } cases[] = {
        {"huge-headers", "header limit exceeded"},
        {"deflate-upgrade", "an extension we did not ask for: permessage-deflate"},
        {"protocol-upgrade", "a subprotocol we did not ask for: chat"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        FeedServer server({"--mode", c.mode});
        const FeedRun run = run_feed(server.base());
        EXPECT_TRUE(run.payloads.empty());
        ASSERT_EQ(run.lines.size(), 2u);
        EXPECT_THAT(run.lines[1], StartsWith("[spectate] WebSocket connect failed: handshake failed: "));
        EXPECT_THAT(run.lines[1], HasSubstr(c.want));
        EXPECT_TRUE(poll_until([&] { return server.logged("client_closed") || server.logged("gave_up"); }));
        EXPECT_TRUE(server.logged("client_closed"));
    }
}

TEST(SpectatorFeed, TlsWithATrustedCertificateConnectsBySniName) {
    FeedServer server({"--mode", "script", "--tls", "ca"});
    for (const std::string host : {"localhost", "127.0.0.1"}) {
        SCOPED_TRACE(host);
        const FeedRun run = run_feed(server.base("wss", host), server.ca_file());
        EXPECT_EQ(run.payloads.size(), 3u);
        EXPECT_THAT(run.lines, ::testing::Contains("[spectate] Connected\n"));
    }
    std::vector<std::string> sni;
    for (const nlohmann::json& e : server.log())
        if (e.contains("sni")) sni.push_back(e["sni"].is_null() ? "<none>" : std::string(e["sni"]));
    EXPECT_THAT(sni, ElementsAre("localhost", "<none>"));  // no SNI for an IP address
}

TEST(SpectatorFeed, TlsRefusesUntrustedOrMisnamedServers) {
    const struct { const char* name; const char* tls; bool trust_test_ca; const char* path; const char* want; } cases[] = {
        {"self-signed", "selfsigned", true, "", "certificate verify failed"},
        {"wrong host", "wronghost", true, "", "certificate verify failed"},
        {"system store only", "ca", false, "", "certificate verify failed"},
        {"redirect to ws", "ca", true, "/downgrade", "refused a redirect from wss to ws"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FeedServer server({"--mode", "script", "--tls", c.tls});
        const FeedRun run = run_feed(server.base("wss", "localhost") + c.path, c.trust_test_ca ? server.ca_file() : "");
        EXPECT_TRUE(run.payloads.empty());
        ASSERT_EQ(run.lines.size(), 2u);
        EXPECT_THAT(run.lines[1], StartsWith("[spectate] WebSocket connect failed: "));
        EXPECT_THAT(run.lines[1], HasSubstr(c.want));
    }
}

// The screen goes away first: the thread ends at its next forward, with its last line.
TEST(SpectatorFeed, EndsAtTheNextForwardOnceTheReceiverIsGone) {
    FeedServer server({"--mode", "drip"});
    auto lines = std::make_shared<Lines>();
    std::future<void> exited = lines->exited.get_future();
    auto [tx, rx] = make_channel<Bytes>();
    std::thread thread([&, tx = std::move(tx)]() mutable {
        run_spectator_feed(spectator_feed_url(server.base()), std::move(tx), capture(lines));
    });
    const Received<Bytes> first = rx.receive_until(Clock::now() + test::STUCK_AFTER);
    ASSERT_EQ(first.status, ReceiveStatus::Value);
    EXPECT_EQ(*first.value, Bytes{'n'});
    rx = FeedReceiver();  // the screen returns
    if (exited.wait_for(test::STUCK_AFTER) != std::future_status::ready) {
        thread.detach();
        FAIL() << "the feed thread did not end after its receiver was dropped";
    }
    thread.join();
    EXPECT_EQ(lines->copy().back(), "[spectate] WebSocket reader exiting\n");
}

TEST(SpectatorFeed, StartRunsADetachedThreadNamedSpectateWs) {
    FeedServer server({"--mode", "drip"});
    auto lines = std::make_shared<Lines>();
    std::future<void> exited = lines->exited.get_future();
    SpectatorFeed feed = start_spectator_feed(server.base() + "/", capture(lines));
    EXPECT_EQ(feed.url, server.base() + "/ws/spectate");
    const Received<Bytes> first = feed.frames.receive_until(Clock::now() + test::STUCK_AFTER);
    ASSERT_EQ(first.status, ReceiveStatus::Value);
    EXPECT_THAT(thread_names(), ::testing::Contains("spectate-ws"));
    feed.frames = FeedReceiver();
    ASSERT_EQ(exited.wait_for(test::STUCK_AFTER), std::future_status::ready);
    EXPECT_TRUE(feed_test::no_feed_thread_left());
}

// Leaves the process no room for another thread's stack, then starts a feed.
void start_without_room_for_a_thread() {
    feed_test::leave_no_room_for_a_thread();
    start_spectator_feed("ws://127.0.0.1:1");
}

TEST(SpectatorFeedDeathTest, RefusedThreadStopsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(start_without_room_for_a_thread(), ::testing::ExitedWithCode(1), "^Failed to spawn spectate thread\n$");
}

}  // namespace
}  // namespace quill
