/*
 * Exercises the channel in two forms: the plain channel from make_channel and the bounded one from
 * make_bounded_channel, which takes limits and a size function. The plain tests check that queued
 * values come out in order, that the receiver sees Disconnected only after the queue is drained,
 * that a send fails once the receiver is dropped, and that receive_until wakes when another thread
 * sends. The bounded tests check that a sender blocks at the value or byte cap without losing
 * values, that peak_load records that cap, and that a blocked sender gives up when the receiver is
 * dropped. Deadlines use test::STUCK_AFTER, so a hang fails the test rather than stalling it.
 */
#include "spectator/channel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/stuck_test_fixture.h"

namespace quill {
namespace {

TEST(Channel, DeliversInOrderThenReportsTheSenderGone) {
    auto [tx, rx] = make_channel<std::string>();
    EXPECT_EQ(rx.try_receive().status, ReceiveStatus::Empty);
    EXPECT_TRUE(tx.send("a"));
    EXPECT_TRUE(tx.send("b"));
    // Assigning a default Sender drops the only sender while "a" and "b" are still queued; both
    // must still be delivered before the channel reports Disconnected.
    tx = Sender<std::string>();  // hang up with two values queued
    Received<std::string> r = rx.try_receive();
    ASSERT_EQ(r.status, ReceiveStatus::Value);
    EXPECT_EQ(*r.value, "a");
    EXPECT_EQ(*rx.try_receive().value, "b");
    EXPECT_EQ(rx.try_receive().status, ReceiveStatus::Disconnected);
    // Asked a second time on purpose: Disconnected must persist and not revert to Empty.
    EXPECT_EQ(rx.try_receive().status, ReceiveStatus::Disconnected);
}

TEST(Channel, SendFailsOnceTheReceiverIsGone) {
    auto [tx, rx] = make_channel<int>();
    EXPECT_TRUE(tx.send(1));
    // Replacing the receiver with a default one drops it, even though value 1 is still queued, so
    // the next send must return false.
    rx = Receiver<int>();
    EXPECT_FALSE(tx.send(2));
}

TEST(Channel, ReceiveUntilWakesForAValueFromAnotherThread) {
    auto [tx, rx] = make_channel<int>();
    // A deadline of now with nothing queued must return Empty at once rather than wait.
    EXPECT_EQ(rx.receive_until(std::chrono::steady_clock::now()).status, ReceiveStatus::Empty);
    // The sender is moved into the thread and destroyed when the thread ends, which is why the
    // last receive_until below sees Disconnected rather than timing out.
    std::thread sender([tx = std::move(tx)]() mutable { tx.send(7); });
    const Received<int> r = rx.receive_until(std::chrono::steady_clock::now() + test::STUCK_AFTER);
    sender.join();
    ASSERT_EQ(r.status, ReceiveStatus::Value);
    EXPECT_EQ(*r.value, 7);
    EXPECT_EQ(rx.receive_until(std::chrono::steady_clock::now() + test::STUCK_AFTER).status,
              ReceiveStatus::Disconnected);
}

// Size function for the bounded string channels: a value weighs its length in bytes.
size_t text_bytes(const std::string& s) { return s.size(); }

// Waits (until stuck) until the channel holds `values`; false if it never does.
template <typename T>
bool wait_for_load(const Receiver<T>& rx, size_t values) {
    // Only the value count is compared here; byte totals are checked afterwards through peak_load.
    return test::poll_until([&] { return rx.load().values == values; });
}

TEST(BoundedChannel, ASenderWaitsForRoomAndNothingIsLost) {
    // In "ten bytes", 4-byte values fit two at a time (8 bytes), because a third would make 12 >
    // 10. In the last case a 25-byte value exceeds the cap but is still admitted into an empty
    // channel, so the peak is 1 value and 25 bytes.
    const struct { const char* name; ChannelLimits limits; size_t value_bytes; ChannelLoad most; } cases[] = {
        {"three values", {3, SIZE_MAX}, 1, {3, 3}},
        {"ten bytes", {SIZE_MAX, 10}, 4, {2, 8}},
        {"a value heavier than the cap passes alone", {SIZE_MAX, 10}, 25, {1, 25}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto [tx, rx] = make_bounded_channel<std::string>(c.limits, text_bytes);
        // Capturing c by reference is valid because the thread is joined before the loop moves to
        // the next case.
        std::thread sender([&, tx = std::move(tx)]() mutable {
            for (int i = 0; i < 200; ++i) {
                std::string v(c.value_bytes, '.');
                // The first character tags each value with i % 10, so the receiver can check that
                // 200 values arrive in order and none is lost.
                v[0] = static_cast<char>('0' + i % 10);
                if (!tx.send(std::move(v))) return;
            }
        });
        // Waiting until the channel holds the cap ensures the sender was blocked for room before
        // any receive, which is what makes peak_load equal the cap.
        ASSERT_TRUE(wait_for_load(rx, c.most.values)) << "the sender never filled the channel";
        for (int i = 0; i < 200; ++i) {
            const Received<std::string> r = rx.receive_until(std::chrono::steady_clock::now() + test::STUCK_AFTER);
            ASSERT_EQ(r.status, ReceiveStatus::Value) << i;
            EXPECT_EQ((*r.value)[0], static_cast<char>('0' + i % 10)) << i;
        }
        sender.join();
        // After the join the sender has been destroyed, so the drained channel reports
        // Disconnected.
        EXPECT_EQ(rx.try_receive().status, ReceiveStatus::Disconnected);
        EXPECT_EQ(rx.peak_load().values, c.most.values);
        EXPECT_EQ(rx.peak_load().bytes, c.most.bytes);
    }
}

TEST(BoundedChannel, ASenderWaitingForRoomGivesUpWhenTheReceiverGoes) {
    auto [tx, rx] = make_bounded_channel<std::string>({2, SIZE_MAX}, text_bytes);
    bool last_send = true;
    // last_send is written only by the thread and read only after the join, so no lock is needed.
    std::thread sender([&, tx = std::move(tx)]() mutable {
        for (int i = 0; i < 3; ++i) last_send = tx.send("x");
    });
    ASSERT_TRUE(wait_for_load(rx, 2));
    rx = Receiver<std::string>();  // frees the two queued values and wakes the third send
    sender.join();
    // The third send was blocked waiting for room; dropping the receiver must end that wait with
    // false rather than leave the thread hanging.
    EXPECT_FALSE(last_send);
}

}  // namespace
}  // namespace quill
