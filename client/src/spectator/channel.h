// A channel between two threads: one sending end, one receiving end, unbounded or bounded.
//
// Either end may go first. A send after the receiver is gone fails (the value is dropped), so a
// worker thread learns that nobody listens any more; once the sender is gone the receiver drains
// what is queued and then reports Disconnected. A bounded channel holds at most so many values
// and so many bytes of them (as its weighing function counts them; one value alone may weigh
// more): a send to a full one waits for room, or fails as soon as the receiver goes. The window
// thread only ever calls try_receive; receive_until exists for tests and tools that may wait.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace quill {

// What a bounded channel may hold at once.
struct ChannelLimits {
    size_t max_values = SIZE_MAX;
    size_t max_bytes = SIZE_MAX;
};

// Values and bytes queued, now or at most so far.
struct ChannelLoad {
    size_t values = 0;
    size_t bytes = 0;
};

namespace channel_detail {
template <typename T>
struct Shared {
    std::mutex mutex;
    std::condition_variable ready;  // a value came or the sender went: for the receiver
    std::condition_variable room;   // a value left or the receiver went: for a waiting sender
    std::deque<T> queue;
    ChannelLimits limits;
    size_t (*weigh)(const T&) = nullptr;  // bytes of one value; none: 0
    ChannelLoad load;
    ChannelLoad peak;
    bool sender_alive = true;
    bool receiver_alive = true;

    size_t weight(const T& v) const { return weigh != nullptr ? weigh(v) : 0; }
    // An empty queue always takes one value, so a value heavier than the byte cap still passes.
    bool has_room(size_t bytes) const {
        return queue.empty() || (load.values < limits.max_values && bytes <= limits.max_bytes &&
                                 load.bytes <= limits.max_bytes - bytes);
    }
};
}  // namespace channel_detail

template <typename T>
class Sender {
public:
    Sender() = default;
    explicit Sender(std::shared_ptr<channel_detail::Shared<T>> s) : s_(std::move(s)) {}
    Sender(Sender&&) noexcept = default;
    Sender& operator=(Sender&& other) noexcept {
        if (this != &other) {
            hang_up();
            s_ = std::move(other.s_);
        }
        return *this;
    }
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;
    ~Sender() { hang_up(); }

    // Queues the value, first waiting for room in a bounded channel; false (and the value
    // dropped) when the receiver is gone, also while waiting.
    bool send(T value) {
        if (!s_) return false;
        {
            std::unique_lock lock(s_->mutex);
            const size_t bytes = s_->weight(value);
            s_->room.wait(lock, [&] { return !s_->receiver_alive || s_->has_room(bytes); });
            if (!s_->receiver_alive) return false;
            s_->queue.push_back(std::move(value));
            s_->load.values += 1;
            s_->load.bytes += bytes;
            s_->peak.values = std::max(s_->peak.values, s_->load.values);
            s_->peak.bytes = std::max(s_->peak.bytes, s_->load.bytes);
        }
        s_->ready.notify_one();
        return true;
    }

private:
    void hang_up() {
        if (!s_) return;
        {
            std::lock_guard lock(s_->mutex);
            s_->sender_alive = false;
        }
        s_->ready.notify_one();
        s_.reset();
    }
    std::shared_ptr<channel_detail::Shared<T>> s_;
};

enum class ReceiveStatus { Value, Empty, Disconnected };

template <typename T>
struct Received {
    ReceiveStatus status = ReceiveStatus::Empty;
    std::optional<T> value;  // set exactly when status is Value
};

template <typename T>
class Receiver {
public:
    Receiver() = default;
    explicit Receiver(std::shared_ptr<channel_detail::Shared<T>> s) : s_(std::move(s)) {}
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& other) noexcept {
        if (this != &other) {
            hang_up();
            s_ = std::move(other.s_);
        }
        return *this;
    }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() { hang_up(); }

    // Never blocks: the oldest queued value, else Empty while the sender lives, else Disconnected.
    Received<T> try_receive() {
        if (!s_) return {ReceiveStatus::Disconnected, std::nullopt};
        std::lock_guard lock(s_->mutex);
        return take_locked();
    }

    // Waits until a value arrives, the sender goes away, or the deadline passes (Empty).
    Received<T> receive_until(std::chrono::steady_clock::time_point deadline) {
        if (!s_) return {ReceiveStatus::Disconnected, std::nullopt};
        std::unique_lock lock(s_->mutex);
        s_->ready.wait_until(lock, deadline, [&] { return !s_->queue.empty() || !s_->sender_alive; });
        return take_locked();
    }

    // What is queued now, and the most that has been queued at once.
    ChannelLoad load() const {
        if (!s_) return {};
        std::lock_guard lock(s_->mutex);
        return s_->load;
    }
    ChannelLoad peak_load() const {
        if (!s_) return {};
        std::lock_guard lock(s_->mutex);
        return s_->peak;
    }

private:
    Received<T> take_locked() {
        if (!s_->queue.empty()) {
            Received<T> r{ReceiveStatus::Value, std::move(s_->queue.front())};
            s_->queue.pop_front();
            s_->load.values -= 1;
            s_->load.bytes -= s_->weight(*r.value);
            s_->room.notify_one();
            return r;
        }
        return {s_->sender_alive ? ReceiveStatus::Empty : ReceiveStatus::Disconnected, std::nullopt};
    }
    // Queued values are freed now rather than whenever the sending thread ends, and a sender
    // waiting for room gives up.
    void hang_up() {
        if (!s_) return;
        std::deque<T> dropped;
        {
            std::lock_guard lock(s_->mutex);
            s_->receiver_alive = false;
            dropped.swap(s_->queue);
            s_->load = {};
        }
        s_->room.notify_all();
        s_.reset();
    }
    std::shared_ptr<channel_detail::Shared<T>> s_;
};

// A fresh unbounded channel; the two ends usually go to different threads.
template <typename T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
    auto shared = std::make_shared<channel_detail::Shared<T>>();
    return {Sender<T>(shared), Receiver<T>(shared)};
}

// A fresh channel holding at most `limits`, each value counted as `weigh` says.
template <typename T>
std::pair<Sender<T>, Receiver<T>> make_bounded_channel(ChannelLimits limits, size_t (*weigh)(const T&)) {
    auto shared = std::make_shared<channel_detail::Shared<T>>();
    shared->limits = limits;
    shared->weigh = weigh;
    return {Sender<T>(shared), Receiver<T>(shared)};
}

}  // namespace quill
