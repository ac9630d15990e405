#include "spectator/channel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace quill {
namespace {

TEST(Channel, DeliversInOrderThenReportsTheSenderGone) {
    auto [tx, rx] = make_channel<std::string>();
    EXPECT_EQ(rx.try_receive().status, ReceiveStatus::Empty);
    EXPECT_TRUE(tx.send("a"));
    EXPECT_TRUE(tx.send("b"));
    tx = Sender<std::string>();  // hang up with two values queued
    Received<std::string> r = rx.try_receive();
    ASSERT_EQ(r.status, ReceiveStatus::Value);
    EXPECT_EQ(*r.value, "a");
    EXPECT_EQ(*rx.try_receive().value, "b");
    EXPECT_EQ(rx.try_receive().status, ReceiveStatus::Disconnected);
    EXPECT_EQ(rx.try_receive().status, ReceiveStatus::Disconnected);
}

TEST(Channel, SendFailsOnceTheReceiverIsGone) {
    auto [tx, rx] = make_channel<int>();
    EXPECT_TRUE(tx.send(1));
    rx = Receiver<int>();
    EXPECT_FALSE(tx.send(2));
}

TEST(Channel, ReceiveUntilWakesForAValueFromAnotherThread) {
    auto [tx, rx] = make_channel<int>();
    EXPECT_EQ(rx.receive_until(std::chrono::steady_clock::now()).status, ReceiveStatus::Empty);
    std::thread sender([tx = std::move(tx)]() mutable { tx.send(7); });
    const Received<int> r = rx.receive_until(std::chrono::steady_clock::now() + std::chrono::seconds(20));
    sender.join();
    ASSERT_EQ(r.status, ReceiveStatus::Value);
    EXPECT_EQ(*r.value, 7);
    EXPECT_EQ(rx.receive_until(std::chrono::steady_clock::now() + std::chrono::seconds(20)).status,
              ReceiveStatus::Disconnected);
}

}  // namespace
}  // namespace quill
