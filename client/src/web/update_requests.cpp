// The version check and the update download requests.
#include "web/update_requests.h"

#include <cstdlib>

#include "web/answer_fields.h"

namespace quill {

std::string version_check_address(std::string_view api) {
    if (const char* set = std::getenv("VERSION_CHECK_URL")) return set;
    return std::string(api) + "/version";
}

HttpRequest version_request(std::string_view address) {
    HttpRequest r;
    r.url = std::string(address);
    r.connect_timeout_ms = VERSION_TIMEOUT_MS;
    r.total_timeout_ms = VERSION_TIMEOUT_MS;
    return r;
}

std::optional<VersionAnswer> read_version_answer(JsonValue answer) {
    std::optional<std::string> version = read_text(answer, "version");
    const std::optional<JsonValue> downloads = answer_member(answer, "downloads");
    if (!version || !downloads) return std::nullopt;
    std::optional<std::string> url = read_text(*downloads, "macos");
    if (!url) return std::nullopt;
    return VersionAnswer{std::move(*version), std::move(*url)};
}

WebResult<std::optional<VersionAnswer>> fetch_version(std::string_view address) {
    WebResult<JsonDocument> doc = fetch_json(version_request(address));
    if (!doc) return std::move(doc).error();
    return read_version_answer(doc->root());
}

HttpRequest download_request(std::string_view url) {
    HttpRequest r;
    r.url = std::string(url);
    r.connect_timeout_ms = DOWNLOAD_TIMEOUT_MS;
    r.total_timeout_ms = DOWNLOAD_TIMEOUT_MS;
    return r;
}

}  // namespace quill
