// The matchmaking service's list of running matches, read strictly.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/result.h"

namespace quill {

// Matches kept from one list: the first 1,000, far more than run at once. The list screen draws
// only the cards its window shows; this bounds what it holds between two answers.
inline constexpr size_t MAX_LIVE_MATCHES = 1'000;

struct OrchestratorMatch {
    std::string match_id;
    uint32_t human_count = 0;
    uint32_t bot_count = 0;
    std::string phase;
    std::string spectator_ws_url;
    friend bool operator==(const OrchestratorMatch&, const OrchestratorMatch&) = default;
};

struct OrchestratorMatchesResponse {
    std::vector<OrchestratorMatch> matches;
};

Status read_json(JsonValue v, OrchestratorMatch& out);
Status read_json(JsonValue v, OrchestratorMatchesResponse& out);

// {"matches": [...]} or its array form. Every key is required; a repeated key, a wrong type or
// a count beyond 32 bits fails the whole list. Errors name "struct OrchestratorMatchesResponse"
// or "struct OrchestratorMatch" with the position. Phases and error texts are cut to
// MAX_SERVICE_TEXT_CHARS (service_text.h). The first MAX_LIVE_MATCHES matches are kept.
Result<std::vector<OrchestratorMatch>> parse_live_matches(std::string_view text);

}  // namespace quill
