// The cached sign-in file "auth_cache.json" in the working folder.
#include "web/auth_cache.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/json.h"
#include "io/file_read.h"
#include "web/answer_fields.h"
#include "web/http.h"

namespace quill {
namespace {

bool write_cache_bytes(int fd, std::string_view bytes) {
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
    const Result<std::string> text = read_regular_file_at_most(path.string(), MAX_AUTH_CACHE_BYTES);
    if (!text) return std::nullopt;
    Result<JsonDocument> doc = parse_json(*text);
    if (!doc) return std::nullopt;
    std::optional<std::string> user_id = read_text(doc->root(), "userId");
    std::optional<std::string> display_name = read_text(doc->root(), "displayName");
    if (!user_id || !display_name) return std::nullopt;
    // The token once, as text or null: any other (a number, given twice, left out) is not a cache
    // of ours, and signing in without its account's token would lose that account silently.
    const std::optional<JsonValue> token_value = answer_member(doc->root(), "token");
    if (!token_value) return std::nullopt;
    if (!token_value->is_string() && !token_value->is_null()) return std::nullopt;
    std::optional<std::string> token;
    if (token_value->is_string()) token = std::string(token_value->string_value());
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
    const bool written = write_cache_bytes(fd, auth_cache_json(cache)) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temp.c_str(), path.c_str()) != 0) {
        const std::string why = std::strerror(errno);
        ::unlink(temp.c_str());
        return Error{"cannot write the sign-in cache: " + why};
    }
    return {};
}

}  // namespace quill
