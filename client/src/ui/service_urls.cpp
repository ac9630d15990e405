// Base addresses of the web API and the matchmaking service.
#include "ui/service_urls.h"

#include <cstdlib>
#include <optional>
#include <string_view>

#include "platform/text.h"

namespace quill {
namespace {

// The one host all three defaults share; each function below appends its own path to it, or no
// path for the web address.
constexpr std::string_view DEFAULT_HOST = "https://play.quillrow-rts.com";

// Returns the variable's value, or nothing when it is unset or its bytes are not valid UTF-8. Such
// a value falls back to the default just as an unset one does, while a set but empty value is
// still returned.
std::optional<std::string> env_text(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr) return std::nullopt;
    if (!valid_utf8(v)) return std::nullopt;
    return std::string(v);
}

}  // namespace

std::string api_url() {
    if (auto v = env_text("API_URL")) return *v;
    return std::string(DEFAULT_HOST) + "/api";
}

std::string matchmaking_url() {
    if (auto v = env_text("MATCHMAKING_URL")) return *v;
    return std::string(DEFAULT_HOST) + "/orchestrator";
}

std::string web_url() {
    if (auto v = env_text("WEB_URL")) return *v;
    return std::string(DEFAULT_HOST);
}

}  // namespace quill
