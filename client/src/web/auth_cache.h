// The cached sign-in file "auth_cache.json" in the working folder.
//
// One compact JSON object with its keys in ascending order: "displayName", "token" (text, or
// null for an account without one) and "userId". Written through a fresh 0600 file renamed over
// the old one, so a reader never sees half a file and nobody else can read the token.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/result.h"

namespace quill {

inline constexpr const char* AUTH_CACHE_FILE = "auth_cache.json";
// A longer file is not a cache of ours.
inline constexpr size_t MAX_AUTH_CACHE_BYTES = size_t{64} << 10;

struct AuthCache {
    std::string user_id;
    std::string display_name;
    std::optional<std::string> token;
};

// None when the file is missing, not a regular file, too long, not JSON, "userId" or
// "displayName" is not text, "token" is neither text nor null (or is left out), any of them is
// given twice, or "token" is text with control characters (it could never be sent). A null
// "token" reads as no token.
std::optional<AuthCache> read_auth_cache(const std::filesystem::path& path);

// The file's text.
std::string auth_cache_json(const AuthCache& cache);

// Replaces the file atomically with a 0600 one.
Status write_auth_cache(const std::filesystem::path& path, const AuthCache& cache);

}  // namespace quill
