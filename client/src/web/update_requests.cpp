// The version check and the update download requests.
#include "web/update_requests.h"

#include <cstdlib>

#include "web/answer_fields.h"
#include "web/service_text.h"

namespace quill {
namespace {

// A GET whose connect and total time-outs are both `timeout_ms`.
HttpRequest get_within(std::string_view url, uint32_t timeout_ms) {
    HttpRequest r;
    r.url = std::string(url);
    r.connect_timeout_ms = timeout_ms;
    r.total_timeout_ms = timeout_ms;
    return r;
}

}  // namespace

// When VERSION_CHECK_URL is set it wins over the api address and is returned unchanged; without
// it, /version is appended, so an api ending in /api gives /api/version.
std::string version_check_address(std::string_view api) {
    if (const char* set = std::getenv("VERSION_CHECK_URL")) return set;
    return std::string(api) + "/version";
}

HttpRequest version_request(std::string_view address) { return get_within(address, VERSION_TIMEOUT_MS); }

// Both the version and downloads.macos must be text; a missing downloads object or a macos value
// that is not text gives none, meaning no update rather than an error.
std::optional<VersionAnswer> read_version_answer(JsonValue answer) {
    std::optional<std::string> version = read_text(answer, "version");
    const std::optional<JsonValue> downloads = answer_member(answer, "downloads");
    if (!version || !downloads) return std::nullopt;
    std::optional<std::string> url = read_text(*downloads, "macos");
    if (!url) return std::nullopt;
    return VersionAnswer{service_text(*version), std::move(*url)};  // the version is shown
}

// A transport or status failure hands back the request's error, while a fetched document lacking
// the fields still succeeds, carrying none.
WebResult<std::optional<VersionAnswer>> fetch_version(std::string_view address) {
    WebResult<JsonDocument> doc = fetch_json(version_request(address));
    if (!doc) return std::move(doc).error();
    return read_version_answer(doc->root());
}

HttpRequest download_request(std::string_view url) { return get_within(url, DOWNLOAD_TIMEOUT_MS); }

}  // namespace quill
