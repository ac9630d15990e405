// A file descriptor closed when its owner goes away, and the text of a system call's error.
#pragma once

#include <unistd.h>

#include <string>
#include <system_error>
#include <utility>

namespace quill {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now and reports close's own failure (a delayed write error shows here).
    bool close_checked() {
        if (fd_ < 0) return false;
        const int rc = ::close(std::exchange(fd_, -1));
        return rc == 0;
    }
    // Hands the descriptor to a new owner (a directory stream): no longer closed here.
    int release() { return std::exchange(fd_, -1); }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

// errno as the messages show it ("No space left on device").
inline std::string errno_text(int err) { return std::error_code(err, std::generic_category()).message(); }

}  // namespace quill
