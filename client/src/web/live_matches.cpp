// The matchmaking service's list of running matches, read strictly.
#include "web/live_matches.h"

#include "web/service_text.h"

namespace quill {

Status read_json(JsonValue v, OrchestratorMatch& out) {
    RecordReader r(v, "struct OrchestratorMatch");
    r.field("matchId", out.match_id)
        .field("humanCount", out.human_count)
        .field("botCount", out.bot_count)
        .field("phase", out.phase)
        .field("spectatorWsUrl", out.spectator_ws_url);
    Status read = r.finish();
    out.phase = service_text(out.phase);  // only shown; the id and address go back whole
    return read;
}

Status read_json(JsonValue v, OrchestratorMatchesResponse& out) {
    RecordReader r(v, "struct OrchestratorMatchesResponse");
    r.field("matches", out.matches);
    return r.finish();
}

Result<std::vector<OrchestratorMatch>> parse_live_matches(std::string_view text) {
    Result<OrchestratorMatchesResponse> r = parse_json_as<OrchestratorMatchesResponse>(text);
    if (!r) return Error{service_text(r.message())};  // it may quote the answer
    std::vector<OrchestratorMatch> matches = std::move(r->matches);
    if (matches.size() > MAX_LIVE_MATCHES) {
        matches.resize(MAX_LIVE_MATCHES);
        matches.shrink_to_fit();
    }
    return matches;
}

}  // namespace quill
