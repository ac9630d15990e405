// Matchmaking queue screen.
#include "screens/matchmaking.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/f32.h"
#include "ui/centred_text.h"
#include "ui/fit_text.h"
#include "ui/palette.h"
#include "ui/service_urls.h"
#include "ui/widgets.h"

namespace quill {
namespace {

constexpr uint32_t POLL_FRAMES = 60;
constexpr uint32_t POLL_FRAMES_ACCEPTED = 20;
constexpr float GAME_FOUND_SECONDS = 5.0f;
constexpr Color PROMPT_FILL{0.08f, 0.10f, 0.13f, 0.97f};
constexpr Color HIGHLIGHT{1.0f, 1.0f, 0.3f, 1.0f};
constexpr float QUEUE_LINE_SIZE = 20.0f;

enum class PromptChoice : uint8_t { None, Accept, Decline };

// The MATCH FOUND and GAME FOUND panel with its two buttons.
PromptChoice draw_prompt(Ui& ui, std::string_view title, float countdown) {
    const float px = ui.width / 2.0f - 180.0f;
    const float py = 0.38f * ui.height;
    fill_rect(ui.dl, px, py, PROMPT_W, 160.0f, PROMPT_FILL);
    stroke_rect(ui.dl, px, py, PROMPT_W, 160.0f, 2.0f, HIGHLIGHT);
    draw_centred_text(ui, title, py + 34.0f, 26.0f, HIGHLIGHT);
    const int64_t seconds = countdown > 0.0f ? sat_cast<int64_t>(std::ceil(countdown)) : 0;
    draw_centred_text_within(ui, "Auto-declining in " + std::to_string(seconds) + "s...", py + 64.0f, 16.0f,
                             TEXT_DIM, PROMPT_W - 24.0f);
    if (draw_menu_button(ui, "Accept", px + 12.0f, py + 110.0f, 162.0f, 36.0f)) return PromptChoice::Accept;
    if (draw_menu_button(ui, "Decline", px + 186.0f, py + 110.0f, 162.0f, 36.0f)) return PromptChoice::Decline;
    return PromptChoice::None;
}

// Every queue request goes on the queue's lane, so the service gets the writes in the player's
// order across visits and a poll answers after the writes before it. A join or poll nobody waits
// for is cancelled; an accept, decline or leave still reaches the service when the screen is gone.
RequestRoute write_on_queue_lane(WhenDropped when_dropped, const char* what) {
    return RequestRoute::write_on(matchmaking_queue_lane(), when_dropped, what);
}
RequestRoute read_on_queue_lane() { return RequestRoute::read_on(matchmaking_queue_lane()); }

// The match is handed over: the queue holds nothing of this visit any more.
MatchmakingResult connect(const GameFoundInfo& g, MatchmakingState& s) {
    s.joined = false;
    s.join_sent = false;
    s.accepted_match.reset();
    return MatchmakingResult::Connect{g.token, g.match_id, s.bot_path};
}

void accept_match(MatchmakingState& s) {
    s.accept_request = start_request<WebDone>(
        [mm = matchmaking_url(), pending = *s.pending_match_id, user = s.user_id] {
            return send_accept(mm, pending, user);
        },
        write_on_queue_lane(WhenDropped::Finish, "accept"));
    s.accepted_match = std::move(s.pending_match_id);
    s.pending_match_id.reset();
    s.accepted = true;
    s.status = "Accepted -- waiting for game to start...";
}

RequestAnswer<WebDone> send_decline_of(const MatchmakingState& s, std::string pending) {
    return start_request<WebDone>(
        [mm = matchmaking_url(), pending = std::move(pending), user = s.user_id] {
            return send_decline(mm, pending, user);
        },
        write_on_queue_lane(WhenDropped::Finish, "decline"));
}

MatchmakingResult decline_match(MatchmakingState& s) {
    s.exit_request = send_decline_of(s, *s.pending_match_id);
    s.pending_match_id.reset();
    s.joined = false;
    s.join_sent = false;
    return MatchmakingResult::Back{};
}

// A request the undo after it makes moot: it ends now, finished or not.
void cut_moot(std::optional<RequestAnswer<WebDone>>& request) {
    if (request) request->cut();
    request.reset();
}

// Whatever the service may hold of this visit is undone, at once: an accept that was sent is
// declined, and a leave goes whenever a join may have reached it, answered or not (a leave the
// service did not need is harmless; a missing one leaves the player queued). The undo makes the
// join and the accept on their way moot: they are cut, not waited for (the service may hold
// them for good, or the program be about to end). The lane keeps the decline and the leave
// behind them until they have ended on our side, so the service never gets an undo before what
// it undoes, and the decline before the leave, as the player did.
MatchmakingResult leave_queue(MatchmakingState& s) {
    s.poll_request.reset();  // cancelled: a read holds no write up anyway
    // A join still waiting for its turn never reaches the service: nothing to leave. So quick
    // visits against a silent service keep at most one join and one leave on their way.
    if (s.join_request && s.join_request->withdraw()) s.join_request.reset();
    const bool join_may_have_reached = s.joined || s.join_sent || s.join_request;
    cut_moot(s.accept_request);
    if (s.accepted_match) {
        RequestAnswer<WebDone> declined = send_decline_of(s, std::move(*s.accepted_match));
        s.accepted_match.reset();
        (void)declined;  // goes on alone
    }
    cut_moot(s.join_request);
    if (join_may_have_reached) {
        s.exit_request = start_request<WebDone>(
            [mm = matchmaking_url(), user = s.user_id] { return send_leave(mm, user); },
            write_on_queue_lane(WhenDropped::Finish, "leave"));
    }
    s.joined = false;
    s.join_sent = false;
    return MatchmakingResult::Back{};
}

MatchmakingResult update_match_found(MatchmakingState& s, Ui& ui) {
    s.match_countdown -= ui.frame_time;
    if (s.bot_path) {  // a bot plays: accept without asking
        accept_match(s);
        return MatchmakingResult::Stay{};
    }
    if (s.match_countdown <= 0.0f) return decline_match(s);
    switch (draw_prompt(ui, "MATCH FOUND", s.match_countdown)) {
        case PromptChoice::Accept: accept_match(s); return MatchmakingResult::Stay{};
        case PromptChoice::Decline: return decline_match(s);
        case PromptChoice::None: break;
    }
    return MatchmakingResult::Stay{};
}

MatchmakingResult update_game_found(MatchmakingState& s, Ui& ui) {
    GameFoundInfo& g = *s.game_found;
    g.countdown -= ui.frame_time;
    if (s.bot_path) return connect(g, s);
    if (g.countdown <= 0.0f) return leave_queue(s);
    switch (draw_prompt(ui, "GAME FOUND", g.countdown)) {
        case PromptChoice::Accept: return connect(g, s);
        case PromptChoice::Decline: return leave_queue(s);
        case PromptChoice::None: break;
    }
    return MatchmakingResult::Stay{};
}

void take_join_answer(MatchmakingState& s) {
    std::optional<WebStatus> joined = take_answer(s.join_request);
    if (!joined) return;
    s.join_sent = true;  // it may have reached the service, whatever came back
    if (joined->ok()) {
        s.joined = true;
        reset_backoff(s.join_retry);
        s.status = "Searching for a game... (" + s.display_name + ")";
    } else {
        back_off(s.join_retry);
        s.status = "Queue error: " + joined->message();
    }
}

// What a poll's answer asks for: a prompt from the next frame, or (accepted) the match at once.
std::optional<MatchmakingResult> take_poll_answer(MatchmakingState& s) {
    std::optional<WebResult<ReadyPoll>> answer = take_answer(s.poll_request);
    if (!answer) return std::nullopt;
    if (!answer->ok()) {
        back_off(s.poll_retry);
        s.poll_failure = answer->error();
        return std::nullopt;
    }
    reset_backoff(s.poll_retry);
    s.poll_failure.reset();
    ReadyPoll poll = std::move(*answer).value();
    if (auto* found = std::get_if<ReadyPoll::MatchFound>(&poll.v)) {
        s.pending_match_id = std::move(found->pending_match_id);
        s.match_countdown = static_cast<float>(found->timeout_secs);
    } else if (auto* ready = std::get_if<ReadyPoll::Ready>(&poll.v)) {
        GameFoundInfo g{std::move(ready->token), std::move(ready->match_id), GAME_FOUND_SECONDS};
        if (s.accepted) return connect(g, s);
        s.game_found = std::move(g);
    }
    return std::nullopt;
}

// The queue's line: what it says (a service's reason among it), then what must stay whole.
struct QueueLine {
    std::string said;
    std::string tail;
};

// What the screen waits for: the join's back-off, an earlier visit's write the join waits
// behind, or the service.
QueueLine shown_status(const MatchmakingState& s) {
    if (!s.joined && !s.join_request && !may_retry(s.join_retry)) return {s.status, " -- " + retry_text(s.join_retry)};
    if (s.join_request) {
        if (std::optional<std::string> ahead = s.join_request->waiting_for()) {
            return {"Waiting for the last " + (ahead->empty() ? std::string("request") : *ahead) +
                    " to reach the queue", ""};
        }
    }
    return {s.status, ""};
}

// Cut to its box with the countdown kept whole, centred without its dots, which follow its end:
// the line stays put as they change.
void draw_queue_line(Ui& ui, const MatchmakingState& s, float baseline) {
    const QueueLine line = shown_status(s);
    const float dots_w = measure_text(ui, "...", QUEUE_LINE_SIZE).width;
    const float box = std::min(QUEUE_LINE_W, ui.width - 2.0f * CENTRED_TEXT_MARGIN) - dots_w;
    const std::string shown = fit_text_before(ui.text, line.said, line.tail, QUEUE_LINE_SIZE, box);
    const float shown_w = measure_text(ui, shown, QUEUE_LINE_SIZE).width;
    const float x = ui.width / 2.0f - (shown_w + dots_w) / 2.0f;
    draw_text(ui, shown, x, baseline, QUEUE_LINE_SIZE, TEXT_DIM);
    const std::string_view dots[] = {"", ".", "..", "..."};
    const std::string_view now = dots[(s.frame_counter / 20) % 4];
    if (!now.empty()) {
        draw_text(ui, now, x + shown_w, baseline, QUEUE_LINE_SIZE, TEXT_DIM);
    }
}

MatchmakingResult update_searching(MatchmakingState& s, Ui& ui) {
    const float w = ui.width;
    const float h = ui.height;
    draw_centred_text(ui, "MATCHMAKING", 0.28f * h, 40.0f, TEXT_LIGHT);
    take_join_answer(s);
    pass_time(s.join_retry, ui.frame_time);
    pass_time(s.poll_retry, ui.frame_time);
    const bool join_waits = !s.joined && !s.join_request && !may_retry(s.join_retry);
    // The player's own asking never waits for the back-off.
    if (join_waits && draw_menu_button(ui, "Retry now", w / 2.0f - 150.0f, 0.58f * h - 62.0f, 300.0f, 50.0f)) {
        reset_backoff(s.join_retry);
    }
    if (!s.joined && !s.join_request && may_retry(s.join_retry)) {
        s.join_request = start_request<WebDone>([mm = matchmaking_url(), user = s.user_id, name = s.display_name,
                                                 bot = s.bot_path.has_value()] {
            return join_queue(mm, user, name, bot);
        }, write_on_queue_lane(WhenDropped::Cancel, "join"));
    }
    s.frame_counter += 1;
    if (std::optional<MatchmakingResult> connected = take_poll_answer(s)) return std::move(*connected);
    const uint32_t every = s.accepted ? POLL_FRAMES_ACCEPTED : POLL_FRAMES;
    const bool prompting = s.pending_match_id || s.game_found;
    if (s.frame_counter % every == 0 && !s.poll_request && !s.accept_request) s.poll_due = true;
    if (s.joined && !prompting && s.poll_due && !s.poll_request && !s.accept_request && may_retry(s.poll_retry)) {
        s.poll_due = false;
        s.poll_request = start_request<ReadyPoll>(
            [mm = matchmaking_url(), user = s.user_id] { return poll_ready(mm, user); }, read_on_queue_lane());
    }
    draw_queue_line(ui, s, 0.45f * h);
    if (s.joined && s.poll_retry.failures > 0) {
        // An answer that came but could not be read is no silent queue.
        const bool unread = s.poll_failure && s.poll_failure->kind != WebFailure::Transport;
        const std::string trouble = unread ? web_failure_text(*s.poll_failure) : "The queue is not answering";
        draw_centred_text(ui, trouble + " -- " + retry_text(s.poll_retry), 0.45f * h + 28.0f, 15.0f,
                          TEXT_DIM);
    }
    if (draw_menu_button(ui, "Cancel", w / 2.0f - 150.0f, 0.58f * h, 300.0f, 50.0f) || key_pressed(ui, Key::Escape)) {
        return leave_queue(s);
    }
    return MatchmakingResult::Stay{};
}

}  // namespace

void end_matchmaking_visit(MatchmakingState& s) { (void)leave_queue(s); }

MatchmakingResult update_matchmaking(MatchmakingState& s, Ui& ui) {
    clear_background(ui, MENU_BACKGROUND);
    (void)take_answer(s.accept_request);  // its outcome is not looked at
    if (s.pending_match_id) return update_match_found(s, ui);
    if (s.game_found) return update_game_found(s, ui);
    return update_searching(s, ui);
}

}  // namespace quill
