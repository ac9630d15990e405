// Web requests off the window thread: each runs on a thread of its own (core/background_threads.h)
// and leaves its one answer for whoever polls for it.
//
// The work copies what it needs, so its thread owns everything it touches. Dropping a request's
// answer cancels the request (it ends within CANCEL_LOOK_MS, whatever the service does), unless
// it was started to be finished: a leave or a placed bet still reaches the service when its
// screen is gone, within its own time-outs. A request an undo makes moot (a join or an accept
// before the leave) is cut, finished or not, so the undo goes at once. On one lane a request
// waits until every write started before it has ended, so writes reach their service in the
// order they were started and a read never answers with what was there before an earlier write;
// nothing waits for a read, so a write the player makes is never held up by a read the service
// is slow with. Every request on a lane says which of the two it is. A failure inside the work
// (even an exception) becomes that request's error, and a thread that cannot be started answers
// with an error at once. The window thread only ever calls take(); the waiting calls are for
// worker threads and tests.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <future>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "core/background_threads.h"
#include "web/http.h"

namespace quill {

// A read only asks; a write changes what the service holds (a join, a leave, a placed bet).
enum class RequestKind : uint8_t { Read, Write };

// Requests that must reach one service in the order the player caused them. Copies share one
// queue.
class RequestLane {
public:
    RequestLane();
    // Takes the next place in the queue (on the thread that starts the request); `what` names a
    // write for the screens of requests that wait behind it (a static text, or null).
    uint64_t enter(RequestKind kind, const char* what) const;
    // Waits until every earlier write has left; false (and the place given up) once `cancelled`
    // is set while it waits, or once the place was withdrawn.
    bool wait_turn(uint64_t place, const std::atomic<bool>& cancelled) const;
    // Gives the place up: the next one's turn.
    void leave(uint64_t place) const;
    // Gives the place up only while an earlier write is ahead of it (its request cannot have
    // begun).
    bool withdraw(uint64_t place) const;
    // While the place waits: the name of the nearest earlier write it waits for ("" when that
    // one has none); none once it may go.
    std::optional<std::string> waiting_for(uint64_t place) const;

private:
    struct Queue;
    std::shared_ptr<Queue> queue_;
};

// The matchmaking queue's requests (join, ready poll, accept, decline, leave), over every visit
// of the queue screen: a visit's join never overtakes the last visit's leave.
const RequestLane& matchmaking_queue_lane();
// The signed-in account's requests (sign-in, balance, bets, placing a bet): a balance or a bet
// list asked for after a bet is placed never answers with what was there before it.
const RequestLane& account_lane();

// What dropping an answer does to its request.
enum class WhenDropped : uint8_t {
    Cancel,  // nobody wants the answer any more
    Finish,  // the service must still get it (leave, decline, accept, a placed bet)
};

// Where a request goes and what it is. Made only by the three below, so a request on a lane
// always says whether it reads or writes: a read taken for a write would wait in front of every
// later write, a write taken for a read would let later reads overtake it.
class RequestRoute {
public:
    // A read on `lane`: after the writes started before it; cancelled when its answer is dropped.
    static RequestRoute read_on(const RequestLane& lane) {
        return RequestRoute(&lane, WhenDropped::Cancel, RequestKind::Read, nullptr);
    }
    // A write on `lane`, named `what` for the screens that wait behind it ("leave").
    static RequestRoute write_on(const RequestLane& lane, WhenDropped when_dropped, const char* what) {
        return RequestRoute(&lane, when_dropped, RequestKind::Write, what);
    }
    // A read in no order with other requests.
    static RequestRoute unordered_read() { return RequestRoute(nullptr, WhenDropped::Cancel, RequestKind::Read, nullptr); }

    const RequestLane* lane;  // none: no order with other requests
    WhenDropped when_dropped;
    RequestKind kind;
    const char* what;

private:
    RequestRoute(const RequestLane* l, WhenDropped w, RequestKind k, const char* name)
        : lane(l), when_dropped(w), kind(k), what(name) {}
};

// Set by whoever drops the answer (or by leaving the program); read by the request's thread.
struct RequestControl {
    std::atomic<bool> cancelled{false};
    std::optional<RequestLane> lane;  // set before its thread starts
    uint64_t place = 0;
};

// The answer of one request, on its way. Move-only; dropping it cancels the request unless it
// was started with WhenDropped::Finish.
template <typename T>
class RequestAnswer {
public:
    RequestAnswer(std::future<WebResult<T>> future, std::shared_ptr<RequestControl> control, WhenDropped when_dropped)
        : future_(std::move(future)), control_(std::move(control)), when_dropped_(when_dropped) {}
    RequestAnswer(RequestAnswer&&) noexcept = default;
    RequestAnswer& operator=(RequestAnswer&& other) noexcept {
        if (this != &other) {
            drop();
            future_ = std::move(other.future_);
            control_ = std::move(other.control_);
            when_dropped_ = other.when_dropped_;
        }
        return *this;
    }
    RequestAnswer(const RequestAnswer&) = delete;
    RequestAnswer& operator=(const RequestAnswer&) = delete;
    ~RequestAnswer() { drop(); }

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
    // Cancels the request while it waits behind another one on its lane: true then, and the
    // service never hears of it. False once it is its turn; it goes on.
    bool withdraw() {
        if (!control_ || !control_->lane || !control_->lane->withdraw(control_->place)) return false;
        control_->cancelled.store(true);
        return true;
    }
    // The request is moot (an undo follows it on its lane): it ends now, even one started to be
    // finished. Withdrawn while it waits for its turn; on its way, cut within CANCEL_LOOK_MS. The
    // lane lets the writes behind it go once it has ended on our side, never before.
    void cut() {
        if (!control_) return;
        (void)withdraw();
        control_->cancelled.store(true);
    }
    // While it waits behind an earlier write on its lane: that write's name ("" without one).
    std::optional<std::string> waiting_for() const {
        if (!control_ || !control_->lane) return std::nullopt;
        return control_->lane->waiting_for(control_->place);
    }

private:
    void drop() {
        if (control_ && when_dropped_ == WhenDropped::Cancel) control_->cancelled.store(true);
        control_.reset();
    }

    std::future<WebResult<T>> future_;
    std::shared_ptr<RequestControl> control_;
    WhenDropped when_dropped_ = WhenDropped::Cancel;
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

inline WebError cancelled_request() { return WebError{WebFailure::Transport, "cancelled"}; }

// Runs the work on the calling thread as a request of `control`: after its lane's earlier
// requests, not at all once cancelled, any exception turned into its error.
template <typename T, typename Work>
WebResult<T> run_request(Work& work, const RequestControl& control) {
    const std::optional<RequestLane>& lane = control.lane;
    const uint64_t place = control.place;
    if (lane && !lane->wait_turn(place, control.cancelled)) return cancelled_request();
    std::optional<WebResult<T>> result;
    if (control.cancelled.load()) {
        result.emplace(cancelled_request());
    } else {
        const RequestCancelScope scope(control.cancelled);
        try {
            result.emplace(work());
        } catch (const std::bad_alloc&) {
            result.emplace(WebError{WebFailure::Transport, "out of memory"});
        } catch (const std::exception& e) {
            result.emplace(WebError{WebFailure::Transport, std::string("request failed: ") + e.what()});
        } catch (...) {
            result.emplace(WebError{WebFailure::Transport, "request failed"});
        }
    }
    if (lane) lane->leave(place);
    return std::move(*result);
}

// Runs `work` (returning WebResult<T>) on a thread of its own.
template <typename T, typename Work>
RequestAnswer<T> start_request(Work work, RequestRoute route) {
    auto promise = std::make_shared<std::promise<WebResult<T>>>();
    auto control = std::make_shared<RequestControl>();
    if (route.lane) {
        control->lane = *route.lane;
        control->place = control->lane->enter(route.kind, route.what);
    }
    RequestAnswer<T> answer(promise->get_future(), control, route.when_dropped);
    // std::function wants a copyable body; the work may own move-only answers.
    auto owned = std::make_shared<Work>(std::move(work));
    try {
        start_background_thread(
            "web-request",
            [owned, promise, control] { promise->set_value(run_request<T>(*owned, *control)); },
            [control] { control->cancelled.store(true); },
            route.when_dropped == WhenDropped::Finish ? AtExit::FinishFirst : AtExit::Stop);
    } catch (const std::exception&) {
        if (control->lane) control->lane->leave(control->place);
        promise->set_value(WebError{WebFailure::Transport, "cannot start a request thread"});
    }
    return answer;
}

}  // namespace quill
