// Writing a whole file through a temporary one.
#include "io/file_write.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quill {
namespace {

Error write_error(const std::string& what, int err) { return Error{what + ": " + std::strerror(err)}; }

}  // namespace

std::string temporary_path_of(const std::string& path) { return path + ".tmp"; }

Status write_file_whole(const std::string& path, std::string_view text, const std::atomic<bool>* cancel,
                        const char* cancelled, size_t written_between_looks) {
    const std::string temp = temporary_path_of(path);
    // Every failure after the temporary name is known goes through give_up, so the temporary file
    // is unlinked before the error returns. An unlink that fails is ignored; when the temporary
    // name is a folder, unlink cannot remove a directory, and the folder stays.
    const auto give_up = [&](Error why) -> Status {
        ::unlink(temp.c_str());
        return why;
    };
    // O_TRUNC empties a temporary file left by an earlier run. If the temporary name is a symlink,
    // open follows it, which is how the test writes into /dev/full.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return give_up(write_error("cannot write " + temp, errno));
    int failed = 0;  // the first errno, or 0
    bool stopped = false;
    // cancel is looked at only before each piece of written_between_looks bytes; a write error
    // ends the loop at once. For example, 100 bytes in pieces of 10 give at most ten looks.
    for (size_t at = 0; at < text.size() && failed == 0;) {
        if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) {
            stopped = true;
            break;
        }
        const size_t piece_end = std::min(text.size(), at + written_between_looks);
        while (at < piece_end) {
            const ssize_t n = ::write(fd, text.data() + at, piece_end - at);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                // A write that returns 0 makes no progress, so it is taken as ENOSPC rather than
                // retried, and the loop cannot spin.
                failed = n < 0 ? errno : ENOSPC;
                break;
            }
            at += static_cast<size_t>(n);
        }
    }
    // A disk that is full or gone may say so only when the data reaches it.
    if (failed == 0 && !stopped && ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) failed = errno;
    // close runs even after a failure or a cancel, so the descriptor is never kept. Its error
    // counts only when nothing failed before, and EINTR is not taken as a failure.
    if (::close(fd) != 0 && failed == 0 && !stopped && errno != EINTR) failed = errno;
    // cancel is looked at again after close, so a cancel that arrives during the last piece or the
    // fsync still removes the temporary file instead of renaming it over path.
    if (stopped || (cancel != nullptr && cancel->load(std::memory_order_relaxed))) return give_up(Error{cancelled});
    if (failed != 0) return give_up(write_error("cannot write " + temp, failed));
    // rename replaces path in one step, so a reader sees either the old file or the new one. When
    // it fails, path is left as it was.
    if (::rename(temp.c_str(), path.c_str()) != 0) return give_up(write_error("cannot replace " + path, errno));
    return {};
}

}  // namespace quill
