// The matchmaking service's requests: the queue (join, ready poll, accept, decline, leave) and
// the list of running matches.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/json.h"
#include "web/http.h"
#include "web/live_matches.h"

namespace quill {

// POST mm + "/queue/join" with {"displayName","playerType","userId"}; "human_bot" when a bot
// script plays for the user, else "human".
HttpRequest queue_join_request(std::string_view mm, std::string_view user_id, std::string_view display_name,
                               bool bot_plays);
// GET mm + "/queue/ready/" + the percent-encoded user id.
HttpRequest ready_poll_request(std::string_view mm, std::string_view user_id);
// POST mm + "/queue/accept" or "/queue/decline" with {"pendingMatchId","userId"}.
HttpRequest accept_request(std::string_view mm, std::string_view pending_match_id, std::string_view user_id);
HttpRequest decline_request(std::string_view mm, std::string_view pending_match_id, std::string_view user_id);
// DELETE mm + "/queue/leave" with {"userId"} as its body.
HttpRequest leave_request(std::string_view mm, std::string_view user_id);
// GET mm + "/matches".
HttpRequest live_matches_request(std::string_view mm);

// The longest MATCH FOUND prompt a service may ask for: its "timeoutSecs" is kept within
// [0, MAX_MATCH_FOUND_SECS], so the countdown reads as seconds and fits its box.
inline constexpr double MAX_MATCH_FOUND_SECS = 300.0;

// What a ready poll reported.
struct ReadyPoll {
    struct Nothing {};
    struct MatchFound {
        std::string pending_match_id;
        double timeout_secs = 30.0;
    };
    struct Ready {
        std::string token;  // the connect token
        std::string match_id;
    };
    std::variant<Nothing, MatchFound, Ready> v;
};
// Another status, or a required field missing: Nothing. "timeoutSecs" defaults to 30 and is
// clamped to [0, MAX_MATCH_FOUND_SECS]; one that is there but cannot be read (answer_fields.h)
// refuses the answer with its reason.
Result<ReadyPoll> read_ready_poll(JsonValue answer);

WebStatus join_queue(std::string_view mm, std::string_view user_id, std::string_view display_name, bool bot_plays);
// A failure is an error (the screen waits before it asks again), an answer that cannot be read
// too (Parse); an answer it cannot use is Nothing.
WebResult<ReadyPoll> poll_ready(std::string_view mm, std::string_view user_id);
// The queue screen does not look at their outcomes.
WebStatus send_accept(std::string_view mm, std::string_view pending_match_id, std::string_view user_id);
WebStatus send_decline(std::string_view mm, std::string_view pending_match_id, std::string_view user_id);
WebStatus send_leave(std::string_view mm, std::string_view user_id);

// Transport errors, Read errors, and Parse errors with the strict reader's text.
WebResult<std::vector<OrchestratorMatch>> fetch_live_matches(std::string_view mm);

}  // namespace quill
