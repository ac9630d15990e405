// Test helper: holds every open of a folder (and, if asked, of the files in it) until the test
// lets it go, through fanotify's permission events, so a test can see what a thread does while
// another is stuck on a slow disk. Opens are let through by themselves after STUCK_AFTER, so a
// caller that waits on the window thread fails its test instead of hanging it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/stuck_test_fixture.h"

namespace quill::testing_local {

class OpenGate {
public:
    OpenGate(const std::string& folder, bool children) {
        fd_ = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_LARGEFILE);
        if (fd_ < 0) return;  // without CAP_SYS_ADMIN: available() is false
        uint64_t mask = FAN_OPEN_PERM | FAN_ONDIR;
        if (children) mask |= FAN_EVENT_ON_CHILD;
        if (::fanotify_mark(fd_, FAN_MARK_ADD, mask, AT_FDCWD, folder.c_str()) != 0 || ::pipe(wake_) != 0) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
        listener_ = std::thread([this] { listen(); });
    }
    ~OpenGate() {
        release();
        if (listener_.joinable()) {
            (void)::write(wake_[1], "x", 1);
            listener_.join();
        }
        if (fd_ >= 0) {
            ::close(fd_);
            ::close(wake_[0]);
            ::close(wake_[1]);
        }
    }
    OpenGate(const OpenGate&) = delete;
    OpenGate& operator=(const OpenGate&) = delete;

    bool available() const { return fd_ >= 0; }

    // True once an open is being held; false when none came within STUCK_AFTER.
    bool wait_held() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, test::STUCK_AFTER, [&] { return held_ > 0; });
    }

    // Opens seen so far, held or let through.
    int opens_seen() {
        std::lock_guard lock(mutex_);
        return held_;
    }

    // Lets every held open and every later one through.
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    void listen() {
        const auto give_up = std::chrono::steady_clock::now() + test::STUCK_AFTER;
        std::vector<int> held;
        for (;;) {
            bool let_go = false;
            {
                std::lock_guard lock(mutex_);
                let_go = released_ || std::chrono::steady_clock::now() >= give_up;
            }
            if (let_go) {
                for (int f : held) allow(f);
                held.clear();
            }
            pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            if (::poll(fds, 2, 50) < 0) continue;
            if (fds[1].revents != 0) {
                for (int f : held) allow(f);
                return;
            }
            if (fds[0].revents == 0) continue;
            alignas(fanotify_event_metadata) char buf[4096];
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n <= 0) continue;
            auto* m = reinterpret_cast<fanotify_event_metadata*>(buf);
            for (ssize_t len = n; FAN_EVENT_OK(m, len); m = FAN_EVENT_NEXT(m, len)) {
                if (m->fd < 0) continue;
                if (m->mask & FAN_OPEN_PERM) {
                    held.push_back(m->fd);
                    std::lock_guard lock(mutex_);
                    ++held_;
                    changed_.notify_all();
                } else {
                    ::close(m->fd);
                }
            }
        }
    }

    void allow(int f) {
        fanotify_response r{f, FAN_ALLOW};
        (void)::write(fd_, &r, sizeof r);
        ::close(f);
    }

    int fd_ = -1;
    int wake_[2] = {-1, -1};
    std::mutex mutex_;
    std::condition_variable changed_;
    int held_ = 0;
    bool released_ = false;
    std::thread listener_;
};

// Runs `window_work` (what a frame does) while `gate` holds its opens; false when it had not
// come back at half the stuck limit, held by the disk (the gate lets go by itself only at the
// whole): the gate then lets go so that it ends, and the test can say what held the frame.
template <typename F>
bool returns_while_held(OpenGate& gate, F&& window_work) {
    std::future<void> done = std::async(std::launch::async, std::forward<F>(window_work));
    if (done.wait_for(test::STUCK_AFTER / 2) == std::future_status::ready) {
        done.get();
        return true;
    }
    gate.release();
    done.get();
    return false;
}

}  // namespace quill::testing_local
