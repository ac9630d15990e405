// An unbounded channel between two threads: one sending end, one receiving end.
//
// Either end may go first. A send after the receiver is gone fails (the value is dropped), so a
// worker thread learns that nobody listens any more; once the sender is gone the receiver drains
// what is queued and then reports Disconnected. The window thread only ever calls try_receive;
// receive_until exists for tests and tools that may wait.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace quill {

namespace channel_detail {
template <typename T>
struct Shared {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<T> queue;
    bool sender_alive = true;
    bool receiver_alive = true;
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

    // Queues the value; false (and the value dropped) when the receiver is gone.
    bool send(T value) {
        if (!s_) return false;
        {
            std::lock_guard lock(s_->mutex);
            if (!s_->receiver_alive) return false;
            s_->queue.push_back(std::move(value));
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

private:
    Received<T> take_locked() {
        if (!s_->queue.empty()) {
            Received<T> r{ReceiveStatus::Value, std::move(s_->queue.front())};
            s_->queue.pop_front();
            return r;
        }
        return {s_->sender_alive ? ReceiveStatus::Empty : ReceiveStatus::Disconnected, std::nullopt};
    }
    // Queued values are freed now rather than whenever the sending thread ends.
    void hang_up() {
        if (!s_) return;
        std::deque<T> dropped;
        {
            std::lock_guard lock(s_->mutex);
            s_->receiver_alive = false;
            dropped.swap(s_->queue);
        }
        s_.reset();
    }
    std::shared_ptr<channel_detail::Shared<T>> s_;
};

// A fresh channel; the two ends usually go to different threads.
template <typename T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
    auto shared = std::make_shared<channel_detail::Shared<T>>();
    return {Sender<T>(shared), Receiver<T>(shared)};
}

}  // namespace quill
