// The match server's socket as the window thread uses it: a read never waits.
#include "transport/udp_socket.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <thread>
#include <utility>

#include "core/stuck_test_fixture.h"

namespace quill {
namespace {

// A read with nothing waiting says so at once; a datagram sent meanwhile is read next. The read
// runs on a thread of its own so a socket that blocks fails the test instead of hanging it.
TEST(UdpSocket, AReadWithNothingWaitingReturnsAtOnce) {
    struct Run {
        explicit Run(UdpSocket s) : socket(std::move(s)) {}
        UdpSocket socket;
        std::atomic<bool> done{false};
        UdpSocket::Read read = UdpSocket::Read::Failed;
    };
    Result<UdpSocket> bound = UdpSocket::bind({{127, 0, 0, 1}, 0});
    ASSERT_TRUE(bound) << bound.message();
    const auto run = std::make_shared<Run>(std::move(*bound));
    std::thread([run] {
        std::array<uint8_t, 64> buffer{};
        size_t length = 0;
        Ipv4Address from;
        run->read = run->socket.receive(buffer, length, from);
        run->done.store(true, std::memory_order_release);
    }).detach();
    if (!test::poll_until([&] { return run->done.load(std::memory_order_acquire); })) {
        FAIL() << "a read with nothing waiting still waits after " << test::STUCK_AFTER.count()
               << " s: the match server's socket is non-blocking, so the window thread never waits on it";
    }
    EXPECT_EQ(run->read, UdpSocket::Read::NoneWaiting);

    const std::array<uint8_t, 3> hello = {1, 2, 3};
    ASSERT_TRUE(run->socket.send_to(run->socket.local_address(), hello).ok());
    std::array<uint8_t, 64> buffer{};
    size_t length = 0;
    Ipv4Address from;
    ASSERT_TRUE(test::poll_until([&] { return run->socket.receive(buffer, length, from) == UdpSocket::Read::Datagram; }));
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(from, run->socket.local_address());
}

}  // namespace
}  // namespace quill
