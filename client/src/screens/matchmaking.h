// Matchmaking queue screen.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include "platform/ui.h"
#include "ui/retry_backoff.h"
#include "web/matchmaking_requests.h"
#include "web/request_thread.h"

namespace quill {

// The queue's line: cut to this box (the window less its margins when narrower), the back-off's
// countdown kept whole at its end.
inline constexpr float QUEUE_LINE_W = 600.0f;
// The MATCH FOUND and GAME FOUND panel's width; its countdown is cut to it.
inline constexpr float PROMPT_W = 360.0f;

struct GameFoundInfo {
    std::string token;
    std::string match_id;
    float countdown = 0.0f;
};

struct MatchmakingState {
    std::string user_id;
    std::string display_name;
    std::string status;
    std::optional<std::string> bot_path;
    std::optional<std::string> pending_match_id;
    float match_countdown = 0.0f;
    std::optional<GameFoundInfo> game_found;
    uint32_t frame_counter = 0;
    bool joined = false;
    bool accepted = false;
    // A join has been sent since the last leave (whatever its answer, if any): the service may
    // hold the player, so leaving sends a leave.
    bool join_sent = false;
    // The pending match of an accept that was sent: leaving declines it first.
    std::optional<std::string> accepted_match;
    // The waits before a failed join or poll is asked again.
    RetryBackoff join_retry;
    RetryBackoff poll_retry;
    std::optional<WebError> poll_failure;  // the last poll's, until one is answered
    bool poll_due = false;  // a poll fell due and waits for its back-off
    // Requests on their way, each on a thread of its own; at most one of each.
    std::optional<RequestAnswer<WebDone>> join_request;
    std::optional<RequestAnswer<WebDone>> accept_request;
    std::optional<RequestAnswer<ReadyPoll>> poll_request;
    // The decline or leave sent on the way out: the state is dropped right after and the
    // request goes on alone (dropping its answer does not cancel it).
    std::optional<RequestAnswer<WebDone>> exit_request;
};

struct MatchmakingResult {
    struct Stay {};
    struct Back {};
    struct Connect {
        std::string token;
        std::string match_id;
        std::optional<std::string> bot_path;
    };
    using Variant = std::variant<Stay, Back, Connect>;
    Variant v;

    template <typename T>
        requires std::is_constructible_v<Variant, T&&> &&
                 (!std::is_same_v<std::remove_cvref_t<T>, MatchmakingResult>)
    MatchmakingResult(T&& t) : v(std::forward<T>(t)) {}
};

// Joins the queue, polls it (every 60 frames, every 20 once a match is accepted) and shows the
// MATCH FOUND and GAME FOUND prompts; a bot accepts both at once. Every request runs on a
// thread of its own and its answer is taken by the frame that finds it. A failed join is sent
// again once its back-off has passed (the status says when; "Retry now" asks at once), and a
// poll falls due only while no poll and no accept is on its way and its own back-off has passed.
// Back sends a leave whenever a join may have reached the service (joined, or one was sent,
// whatever its answer), after a decline when an accept was sent. All of them go on the queue's
// lane, so the service gets the writes in the order they were asked for, also across visits; a
// join that waits behind an earlier visit's leave says so. Leaving the screen cancels a poll and
// cuts a join or accept on its way (the undo makes them moot and goes right after them), never a
// decline or leave.
MatchmakingResult update_matchmaking(MatchmakingState& s, Ui& ui);

// The visit ends some other way than its own Back (an update replaces the screen, the program
// ends): whatever the service may hold of it is undone as Back would (a decline of an accepted
// match, a leave after a join that was sent). Nothing once the match has been handed over.
void end_matchmaking_visit(MatchmakingState& s);

}  // namespace quill
