// The lanes that keep a service's requests in the order they were started.
#include "web/request_thread.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace quill {

struct RequestLane::Queue {
    std::mutex mutex;
    std::condition_variable turn;
    std::deque<uint64_t> places;  // in order: the first one's turn
    uint64_t next = 0;
};

RequestLane::RequestLane() : queue_(std::make_shared<Queue>()) {}

uint64_t RequestLane::enter() const {
    std::lock_guard lock(queue_->mutex);
    const uint64_t place = queue_->next++;
    queue_->places.push_back(place);
    return place;
}

bool RequestLane::wait_turn(uint64_t place, const std::atomic<bool>& cancelled) const {
    std::unique_lock lock(queue_->mutex);
    // A cancel sets a flag and wakes nobody: looked at a few times a second while waiting.
    while (queue_->places.empty() || queue_->places.front() != place) {  // empty: withdrawn
        if (cancelled.load()) {
            lock.unlock();
            leave(place);
            return false;
        }
        queue_->turn.wait_for(lock, std::chrono::milliseconds(50));
    }
    return true;
}

void RequestLane::leave(uint64_t place) const {
    std::lock_guard lock(queue_->mutex);
    const auto it = std::find(queue_->places.begin(), queue_->places.end(), place);
    if (it != queue_->places.end()) queue_->places.erase(it);
    queue_->turn.notify_all();
}

bool RequestLane::withdraw(uint64_t place) const {
    std::lock_guard lock(queue_->mutex);
    if (queue_->places.empty() || queue_->places.front() == place) return false;
    const auto it = std::find(queue_->places.begin(), queue_->places.end(), place);
    if (it == queue_->places.end()) return false;
    queue_->places.erase(it);
    return true;
}

// Never destroyed: request threads may still use them during static clean-up.
const RequestLane& matchmaking_queue_lane() {
    static const RequestLane* lane = new RequestLane;
    return *lane;
}

const RequestLane& account_lane() {
    static const RequestLane* lane = new RequestLane;
    return *lane;
}

}  // namespace quill
