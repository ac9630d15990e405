// Reading a whole file from outside with a size limit that holds before anything is read.
#include "io/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quill {
namespace {

// Closes the descriptor on every path out.
struct FileDescriptor {
    int fd;
    ~FileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
};

Error system_error(const std::string& path, int err) {
    return Error{"cannot read " + path + ": " + std::strerror(err)};
}

}  // namespace

std::string byte_limit_text(uint64_t bytes) {
    if (bytes >= (uint64_t{1} << 20) && bytes % (uint64_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}

namespace {

// Reads an open file whose kind is checked: a regular file's size is known (it may still grow
// while we read); anything else grows in steps up to the limit plus one.
Result<std::string> read_checked(const FileDescriptor& file, const struct stat& info, const std::string& path,
                                 uint64_t max_bytes) {
    const Error too_large{path + " is larger than " + byte_limit_text(max_bytes)};
    const bool regular = S_ISREG(info.st_mode);
    if (regular && static_cast<uint64_t>(info.st_size) > max_bytes) return too_large;

    std::string text;
    const uint64_t want = max_bytes + 1;
    text.reserve(regular ? static_cast<size_t>(info.st_size) + 1 : 0);
    constexpr size_t STEP = size_t{64} << 10;
    while (text.size() < want) {
        const size_t chunk = static_cast<size_t>(std::min<uint64_t>(STEP, want - text.size()));
        const size_t old = text.size();
        text.resize(old + chunk);
        const ssize_t got = ::read(file.fd, text.data() + old, chunk);
        if (got < 0) {
            if (errno == EINTR) {
                text.resize(old);
                continue;
            }
            return system_error(path, errno);
        }
        text.resize(old + static_cast<size_t>(got));
        if (got == 0) break;
    }
    if (text.size() > max_bytes) return too_large;
    return text;
}

}  // namespace

Result<std::string> read_file_at_most(const std::string& path, uint64_t max_bytes) {
    FileDescriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) return system_error(path, errno);
    struct stat info{};
    if (::fstat(file.fd, &info) != 0) return system_error(path, errno);
    if (S_ISDIR(info.st_mode)) return system_error(path, EISDIR);
    return read_checked(file, info, path, max_bytes);
}

Result<std::string> read_regular_file_at_most(const std::string& path, uint64_t max_bytes) {
    // O_NONBLOCK: opening a FIFO would otherwise wait for a writer; a regular file ignores it.
    FileDescriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (file.fd < 0) return system_error(path, errno);
    struct stat info{};
    if (::fstat(file.fd, &info) != 0) return system_error(path, errno);
    if (!S_ISREG(info.st_mode)) return Error{path + " is not a regular file"};
    return read_checked(file, info, path, max_bytes);
}

}  // namespace quill
