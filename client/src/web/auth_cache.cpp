// The cached sign-in file "auth_cache.json" in the working folder.
#include "web/auth_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/json.h"
#include "web/answer_fields.h"
#include "web/http.h"

namespace quill {
namespace {

// Reads a regular file of at most `limit` bytes; a FIFO or a device never blocks us.
std::optional<std::string> read_small_file(const std::filesystem::path& path, size_t limit) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> out;
    struct stat st{};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= limit) {
        std::string text;
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 || text.size() + static_cast<size_t>(n) > limit) break;
            if (n == 0) {
                out = std::move(text);
                break;
            }
            text.append(buf, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    return out;
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace

std::optional<AuthCache> read_auth_cache(const std::filesystem::path& path) {
    const std::optional<std::string> text = read_small_file(path, MAX_AUTH_CACHE_BYTES);
    if (!text) return std::nullopt;
    Result<JsonDocument> doc = parse_json(*text);
    if (!doc) return std::nullopt;
    std::optional<std::string> user_id = read_text(doc->root(), "userId");
    std::optional<std::string> display_name = read_text(doc->root(), "displayName");
    if (!user_id || !display_name) return std::nullopt;
    std::optional<std::string> token = read_text(doc->root(), "token");
    if (token && !token_fits_header(*token)) return std::nullopt;
    return AuthCache{std::move(*user_id), std::move(*display_name), std::move(token)};
}

std::string auth_cache_json(const AuthCache& cache) {
    JsonWriter w;  // keys in ascending byte order
    w.begin_object();
    w.field("displayName", cache.display_name);
    w.field("token", cache.token);
    w.field("userId", cache.user_id);
    w.end_object();
    return w.take();
}

Status write_auth_cache(const std::filesystem::path& path, const AuthCache& cache) {
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::string temp = (folder / (path.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(temp.data());  // created 0600, never through an existing name
    if (fd < 0) return Error{std::string("cannot create the sign-in cache: ") + std::strerror(errno)};
    const bool written = write_all(fd, auth_cache_json(cache)) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temp.c_str(), path.c_str()) != 0) {
        const std::string why = std::strerror(errno);
        ::unlink(temp.c_str());
        return Error{"cannot write the sign-in cache: " + why};
    }
    return {};
}

}  // namespace quill
