// The matchmaking service's list of running matches, read strictly.
#include "web/live_matches.h"

#include "web/service_text.h"

namespace quill {
namespace {

// A count of the answer: a whole number however written ("3", "3.0", "3e0") within 32 bits; a
// fraction, or a number beyond, fails with the strict reader's words.
struct WholeCount32 {
    uint32_t value = 0;
};

Status read_json(JsonValue v, WholeCount32& out) {
    if (v.kind() == JsonKind::Float && v.is_whole_number() && v.f64_value() >= 0.0 && v.f64_value() <= UINT32_MAX) {
        out.value = static_cast<uint32_t>(v.f64_value());
        return {};
    }
    return read_json(v, out.value);
}

}  // namespace

Status read_json(JsonValue v, OrchestratorMatch& out) {
    RecordReader r(v, "struct OrchestratorMatch");
    WholeCount32 humans;
    WholeCount32 bots;
    r.field("matchId", out.match_id)
        .field("humanCount", humans)
        .field("botCount", bots)
        .field("phase", out.phase)
        .field("spectatorWsUrl", out.spectator_ws_url);
    Status read = r.finish();
    out.human_count = humans.value;
    out.bot_count = bots.value;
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
