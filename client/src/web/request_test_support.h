// Test helper for screens whose requests run on threads of their own: waits (until stuck) for
// the answers on their way, so that the next frame takes them.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <iterator>
#include <optional>
#include <thread>

#include "core/stuck_test_fixture.h"
#include "web/request_thread.h"

namespace quill::web_test {

template <typename T>
void settle_answer(const RequestAnswer<T>& answer) {
    EXPECT_TRUE(answer.answered_within(test::STUCK_AFTER)) << "a request's answer never came";
}

template <typename T>
void settle_answer(const std::optional<RequestAnswer<T>>& pending) {
    if (pending) settle_answer(*pending);
}

// Every one of them that is on its way (an absent one is skipped).
template <typename... Pending>
void settle_answers(const Pending&... pending) {
    (settle_answer(pending), ...);
}

// The request is still on its way after a frame: the frame did not wait for an answer that the
// service holds.
template <typename T>
::testing::AssertionResult still_on_its_way(const std::optional<RequestAnswer<T>>& pending) {
    if (!pending) return ::testing::AssertionFailure() << "no request on its way";
    if (pending->answered_within(std::chrono::milliseconds(0))) {
        return ::testing::AssertionFailure() << "the frame waited on the window thread for an answer the service holds";
    }
    return ::testing::AssertionSuccess();
}

// The threads of this process now.
inline size_t thread_count() {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                             std::filesystem::directory_iterator()));
}

// Waits until the process has at most `n` threads; false once `limit` has passed first.
inline bool threads_back_to(size_t n, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (thread_count() > n) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace quill::web_test
