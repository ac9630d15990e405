// Web requests off the window thread: each runs on a detached thread of its own and leaves its
// one answer for whoever polls for it.
//
// The work copies what it needs, so its thread owns everything it touches and may outlive the
// screen that started it: the request's own time-outs (http.h) end it, and an answer nobody
// takes any more goes away with the thread. A thread that cannot be started answers with an
// error at once. The window thread only ever calls take(); the waiting calls are for worker
// threads and tests.
#pragma once

#include <chrono>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "web/http.h"

namespace quill {

// The answer of one request, on its way.
template <typename T>
class RequestAnswer {
public:
    explicit RequestAnswer(std::future<WebResult<T>> future) : future_(std::move(future)) {}

    // The answer once it has come, else none; never blocks. An answer is taken once.
    std::optional<WebResult<T>> take() {
        if (!answered_within(std::chrono::milliseconds(0))) return std::nullopt;
        return future_.get();
    }
    // True once the answer has come (and is not taken yet), waiting at most `wait` for it.
    bool answered_within(std::chrono::milliseconds wait) const {
        return future_.valid() && future_.wait_for(wait) == std::future_status::ready;
    }
    // Waits for the answer however long the request takes.
    WebResult<T> wait() { return future_.get(); }

private:
    std::future<WebResult<T>> future_;
};

// The answer of the request in `pending` once it has come, leaving `pending` empty; none while
// it waits or when no request is on its way.
template <typename T>
std::optional<WebResult<T>> take_answer(std::optional<RequestAnswer<T>>& pending) {
    if (!pending) return std::nullopt;
    std::optional<WebResult<T>> answer = pending->take();
    if (answer) pending.reset();
    return answer;
}

// Runs `work` (returning WebResult<T>) on a detached thread.
template <typename T, typename Work>
RequestAnswer<T> start_request(Work work) {
    auto promise = std::make_shared<std::promise<WebResult<T>>>();
    RequestAnswer<T> answer(promise->get_future());
    try {
        std::thread([work = std::move(work), promise]() mutable { promise->set_value(work()); }).detach();
    } catch (const std::exception&) {
        promise->set_value(WebError{WebFailure::Transport, "cannot start a request thread"});
    }
    return answer;
}

}  // namespace quill
