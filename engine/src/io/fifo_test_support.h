// Test helper: a FIFO standing where a file should be, with nobody writing or with a writer
// holding a text in it, for readers that must neither wait on it nor read it. A reader that
// waits anyway is run on a thread and let go once the test has failed, so the binary ends.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "core/stuck_test_fixture.h"

namespace quill::test {

class FifoInPlace {
public:
    // A FIFO at `path`; with `held`, this side keeps it open for writing with `held` in it.
    FifoInPlace(std::filesystem::path path, std::optional<std::string> held) : path_(std::move(path)) {
        made_ = ::mkfifo(path_.c_str(), 0600) == 0;
        if (!made_ || !held) return;
        // Read and write: the open needs no reader, and the FIFO keeps what is written.
        writer_ = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (writer_ >= 0) held_ok_ = ::write(writer_, held->data(), held->size()) == static_cast<ssize_t>(held->size());
    }
    ~FifoInPlace() { close_writer(); }
    FifoInPlace(const FifoInPlace&) = delete;
    FifoInPlace& operator=(const FifoInPlace&) = delete;

    bool ready(bool held) const { return made_ && (!held || held_ok_); }

    // Runs `read` on a thread and gives its result. When it has not come back within the stuck
    // limit the test fails saying `waited`, and the FIFO is opened and closed from this side
    // until the reader is let go (an end of file with nothing in it).
    template <typename Read>
    auto read_without_waiting(Read&& read, const std::string& waited) {
        auto done = std::async(std::launch::async, std::forward<Read>(read));
        if (done.wait_for(STUCK_AFTER) != std::future_status::ready) {
            ADD_FAILURE() << waited;
            close_writer();
            while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
                const int fd = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) ::close(fd);
            }
        }
        return done.get();
    }

    // What is still in the FIFO, unread by anyone else (only while this side holds it).
    std::string unread() {
        std::string text;
        if (writer_ < 0) return text;
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(writer_, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return text;
            text.append(buf, static_cast<size_t>(n));
        }
    }

private:
    void close_writer() {
        if (writer_ >= 0) ::close(writer_);
        writer_ = -1;
    }

    std::filesystem::path path_;
    bool made_ = false;
    bool held_ok_ = false;
    int writer_ = -1;
};

}  // namespace quill::test
