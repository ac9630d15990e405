// The version check and the update download requests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "web/http.h"

namespace quill {

inline constexpr uint32_t VERSION_TIMEOUT_MS = 5'000;
inline constexpr uint32_t DOWNLOAD_TIMEOUT_MS = 120'000;

struct VersionAnswer {
    std::string version;
    std::string download_url;  // "downloads" then "macos"
};

// VERSION_CHECK_URL when set (unchanged), else api + "/version".
std::string version_check_address(std::string_view api);
// GET the address, 5 s in all.
HttpRequest version_request(std::string_view address);
// None when "version" or "downloads"."macos" is not text: no update. The version is cut to
// MAX_SERVICE_TEXT_CHARS (service_text.h), the address kept whole.
std::optional<VersionAnswer> read_version_answer(JsonValue answer);
// None for no update; errors are the request's.
WebResult<std::optional<VersionAnswer>> fetch_version(std::string_view address);

// GET the download address, 120 s in all; stream it with download() (http.h).
HttpRequest download_request(std::string_view url);

}  // namespace quill
