// The matchmaking service's requests: the queue (join, ready poll, accept, decline, leave) and
// the list of running matches.
#include "web/matchmaking_requests.h"

#include <algorithm>

#include "web/address.h"
#include "web/answer_fields.h"

namespace quill {
namespace {

// Shared by every POST and the DELETE below: the caller passes the whole URL, built as the service
// base `mm` plus a path, and the JSON text as it will be sent.
HttpRequest post_json(std::string url, std::string body) {
    HttpRequest r;
    r.method = HttpMethod::Post;
    r.url = std::move(url);
    r.json_body = std::move(body);
    return r;
}

// Accept and decline both send this body, so the two requests differ only in their path.
std::string pending_body(std::string_view pending_match_id, std::string_view user_id) {
    JsonWriter w;  // keys in ascending byte order
    w.begin_object();
    w.field("pendingMatchId", pending_match_id);
    w.field("userId", user_id);
    w.end_object();
    return w.take();
}

}  // namespace

HttpRequest queue_join_request(std::string_view mm, std::string_view user_id, std::string_view display_name,
                               bool bot_plays) {
    JsonWriter w;  // keys in ascending byte order
    w.begin_object();
    w.field("displayName", display_name);
    w.field("playerType", bot_plays ? "human_bot" : "human");
    w.field("userId", user_id);
    w.end_object();
    return post_json(std::string(mm) + "/queue/join", w.take());
}

HttpRequest ready_poll_request(std::string_view mm, std::string_view user_id) {
    HttpRequest r;
    // The user id goes into the path, not a body, so it is percent-encoded to stay within its one
    // path segment; the method is left at the HttpRequest default.
    r.url = std::string(mm) + "/queue/ready/" + percent_encode(user_id);
    return r;
}

HttpRequest accept_request(std::string_view mm, std::string_view pending_match_id, std::string_view user_id) {
    return post_json(std::string(mm) + "/queue/accept", pending_body(pending_match_id, user_id));
}

HttpRequest decline_request(std::string_view mm, std::string_view pending_match_id, std::string_view user_id) {
    return post_json(std::string(mm) + "/queue/decline", pending_body(pending_match_id, user_id));
}

HttpRequest leave_request(std::string_view mm, std::string_view user_id) {
    JsonWriter w;
    w.begin_object();
    w.field("userId", user_id);
    w.end_object();
    // Built as a POST to reuse post_json, then switched to DELETE, keeping the JSON body with the
    // user id.
    HttpRequest r = post_json(std::string(mm) + "/queue/leave", w.take());
    r.method = HttpMethod::Delete;
    return r;
}

HttpRequest live_matches_request(std::string_view mm) {
    HttpRequest r;
    r.url = std::string(mm) + "/matches";
    return r;
}

Result<ReadyPoll> read_ready_poll(JsonValue answer) {
    // An absent status is an empty optional, which equals neither string below, so it ends as
    // Nothing.
    const std::optional<std::string> status = read_text(answer, "status");
    if (status == "match_found") {
        // A match_found without pendingMatchId falls through to Nothing rather than an error.
        if (std::optional<std::string> pending = read_text(answer, "pendingMatchId")) {
            UnreadField unread;
            // A missing timeoutSecs gives 30; one present but unreadable sets `unread` and refuses
            // the whole answer.
            const double timeout = read_number(answer, "timeoutSecs", unread).value_or(30.0);
            if (unread.any()) return Error{unread.reason};
            // The clamp keeps the countdown in range: 900 becomes 300 and -5 becomes 0.
            return ReadyPoll{ReadyPoll::MatchFound{std::move(*pending), std::clamp(timeout, 0.0, MAX_MATCH_FOUND_SECS)}};
        }
    } else if (status == "ready") {
        if (std::optional<std::string> token = read_text(answer, "token")) {
            // Only the token is required; a missing matchId leaves match_id empty.
            return ReadyPoll{ReadyPoll::Ready{std::move(*token), read_text(answer, "matchId").value_or("")}};
        }
    }
    return ReadyPoll{ReadyPoll::Nothing{}};
}

WebStatus join_queue(std::string_view mm, std::string_view user_id, std::string_view display_name, bool bot_plays) {
    return send_request(queue_join_request(mm, user_id, display_name, bot_plays));
}

WebResult<ReadyPoll> poll_ready(std::string_view mm, std::string_view user_id) {
    WebResult<JsonDocument> doc = fetch_json(ready_poll_request(mm, user_id));
    // A transport or JSON failure is passed on unchanged, before any field is read.
    if (!doc) return std::move(doc).error();
    // read_answer turns the Result from read_ready_poll, a refusal included, into this WebResult.
    return read_answer(read_ready_poll(doc->root()));
}

WebStatus send_accept(std::string_view mm, std::string_view pending_match_id, std::string_view user_id) {
    return send_request(accept_request(mm, pending_match_id, user_id));
}

WebStatus send_decline(std::string_view mm, std::string_view pending_match_id, std::string_view user_id) {
    return send_request(decline_request(mm, pending_match_id, user_id));
}

WebStatus send_leave(std::string_view mm, std::string_view user_id) {
    return send_request(leave_request(mm, user_id));
}

WebResult<std::vector<OrchestratorMatch>> fetch_live_matches(std::string_view mm) {
    // The body is fetched as plain text because parse_live_matches does its own strict parsing of
    // the raw answer.
    WebResult<std::string> text = fetch_text(live_matches_request(mm));
    if (!text) return std::move(text).error();
    return read_answer(parse_live_matches(*text));
}

}  // namespace quill
