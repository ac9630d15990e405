// The lanes that keep a service's requests in the order they were started.
#include "web/request_thread.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <iterator>
#include <mutex>

namespace quill {

struct RequestLane::Queue {
    struct Place {
        uint64_t number = 0;
        RequestKind kind;  // always said by the request
        const char* what = nullptr;
    };
    std::mutex mutex;
    std::condition_variable turn;
    std::deque<Place> places;  // every request on the lane that has not ended, oldest first
    uint64_t next = 0;

    std::deque<Place>::iterator find(uint64_t number) {
        return std::find_if(places.begin(), places.end(), [&](const Place& p) { return p.number == number; });
    }
    // The first write before `at`; end() when none is.
    std::deque<Place>::iterator write_before(std::deque<Place>::iterator at) {
        const auto it = std::find_if(places.begin(), at, [](const Place& p) { return p.kind == RequestKind::Write; });
        return it == at ? places.end() : it;
    }
};

RequestLane::RequestLane() : queue_(std::make_shared<Queue>()) {}

uint64_t RequestLane::enter(RequestKind kind, const char* what) const {
    std::lock_guard lock(queue_->mutex);
    const uint64_t place = queue_->next++;
    queue_->places.push_back(Queue::Place{place, kind, what});
    return place;
}

bool RequestLane::wait_turn(uint64_t place, const std::atomic<bool>& cancelled) const {
    std::unique_lock lock(queue_->mutex);
    // A cancel sets a flag and wakes nobody: looked at a few times a second while waiting.
    for (;;) {
        const auto at = queue_->find(place);
        if (at == queue_->places.end()) return false;  // withdrawn
        if (queue_->write_before(at) == queue_->places.end()) return true;
        if (cancelled.load()) {
            queue_->places.erase(at);
            queue_->turn.notify_all();
            return false;
        }
        queue_->turn.wait_for(lock, std::chrono::milliseconds(50));
    }
}

void RequestLane::leave(uint64_t place) const {
    std::lock_guard lock(queue_->mutex);
    const auto it = queue_->find(place);
    if (it != queue_->places.end()) queue_->places.erase(it);
    queue_->turn.notify_all();
}

bool RequestLane::withdraw(uint64_t place) const {
    std::lock_guard lock(queue_->mutex);
    const auto at = queue_->find(place);
    if (at == queue_->places.end() || queue_->write_before(at) == queue_->places.end()) return false;
    queue_->places.erase(at);
    queue_->turn.notify_all();
    return true;
}

std::optional<std::string> RequestLane::waiting_for(uint64_t place) const {
    std::lock_guard lock(queue_->mutex);
    const auto at = queue_->find(place);
    if (at == queue_->places.end()) return std::nullopt;
    const auto ahead = std::find_if(std::make_reverse_iterator(at), queue_->places.rend(),
                                    [](const Queue::Place& p) { return p.kind == RequestKind::Write; });
    if (ahead == queue_->places.rend()) return std::nullopt;
    return std::string(ahead->what ? ahead->what : "");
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
