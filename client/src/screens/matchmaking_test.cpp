#include "screens/matchmaking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>

#include "core/stuck_test_fixture.h"
#include "ui/ui_rng.h"
#include "screens/web_screen_test_support.h"
#include "ui/ui_test_support.h"
#include "web/request_test_support.h"

namespace quill {
namespace {

using namespace testing_ui;
using Json = nlohmann::json;
using web_screen_test::WebScreenTest;

// 1200 x 800: the prompt panel at (420, 304); Accept at (432, 414), Decline at (606, 414).
constexpr float ACCEPT_X = 500.0f;
constexpr float DECLINE_X = 680.0f;
constexpr float PROMPT_BUTTON_Y = 430.0f;
constexpr float CANCEL_Y = 0.58f * 800.0f + 25.0f;

MatchmakingState fresh(std::optional<std::string> bot_path = std::nullopt) {
    MatchmakingState s;
    s.user_id = "u1";
    s.display_name = "Ann";
    s.status = "Searching for a game...";
    s.bot_path = std::move(bot_path);
    return s;
}

// Waits (until stuck) for the answer of every request of the screen on its way, so that the
// next frame finds them; the request sent on the way out has then been answered as well.
void settle(MatchmakingState& s) {
    web_test::settle_answers(s.join_request, s.accept_request, s.exit_request, s.poll_request);
}

// One frame of `seconds` with the cursor off every button; each answer is taken by the frame
// after the one that asked.
MatchmakingResult frame(MatchmakingState& s, Ui& ui, float seconds = 1.0f / 60.0f) {
    hover(ui, 5, 5);
    ui.frame_time = seconds;
    MatchmakingResult r = update_matchmaking(s, ui);
    settle(s);
    return r;
}

// How long after the player leaves the service must have the undo (the leave, a decline), however
// it treats what the undo undoes.
constexpr double UNDO_BOUND_S = 2.0;

double steady_now_s() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The requests from `from` on that reached the service more than UNDO_BOUND_S after `left_at`.
std::vector<std::string> late_undos(web_test::WebTestServer& server, size_t from, double left_at) {
    std::vector<std::string> late;
    const auto& log = server.requests();
    for (size_t i = from; i < log.size(); ++i) {
        if (log[i].at_s - left_at > UNDO_BOUND_S) {
            late.push_back(log[i].request_line + " after " + std::to_string(log[i].at_s - left_at) + " s");
        }
    }
    return late;
}

std::vector<std::string> request_lines(web_test::WebTestServer& server) {
    std::vector<std::string> out;
    for (const auto& r : server.take_requests()) out.push_back(r.request_line.substr(0, r.request_line.rfind(' ')));
    return out;
}

class MatchmakingScreen : public WebScreenTest {
protected:
    void SetUp() override {
        server().reply("POST /mm/queue/join", 200, "{}");
        server().reply("GET /mm/queue/ready/u1", 200, R"({"status":"waiting"})");
    }
};

TEST_F(MatchmakingScreen, JoinsOnceThenPollsEverySixtyFrames) {
    MatchmakingState s = fresh();
    Ui ui;
    for (int i = 0; i < 130; ++i) ASSERT_TRUE(std::holds_alternative<MatchmakingResult::Stay>(frame(s, ui).v));
    const auto got = server().take_requests();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].request_line, "POST /mm/queue/join HTTP/1.1");
    EXPECT_EQ(got[0].body, R"({"displayName":"Ann","playerType":"human","userId":"u1"})");
    EXPECT_EQ(got[1].request_line, "GET /mm/queue/ready/u1 HTTP/1.1");
    EXPECT_EQ(got[2].request_line, "GET /mm/queue/ready/u1 HTTP/1.1");
    EXPECT_TRUE(s.joined);
    EXPECT_EQ(s.frame_counter, 130u);
    // (130 / 20) % 4 = 2 dots, after the line.
    const TextRun* line = find_text(ui.dl, "Searching for a game... (Ann)");
    ASSERT_NE(line, nullptr);
    const TextRun* dots = find_text(ui.dl, "..");
    ASSERT_NE(dots, nullptr);
    EXPECT_FLOAT_EQ(dots->x, text_extent(ui, *line).right);
    EXPECT_NE(find_text(ui.dl, "MATCHMAKING"), nullptr);
}

// A queue that answers every join with 503: each join waits its back-off after the last one
// failed (the status counts it down), so 10 s of screen time send 4 or 5 joins, not one a frame;
// "Retry now" asks at once, and leaving sends the leave those joins may have needed.
TEST_F(MatchmakingScreen, FailedJoinsWaitTheirBackOffBeforeTheyAreSentAgain) {
    server().reply("POST /mm/queue/join", 503, "");
    seed_ui_rng(7);
    MatchmakingState s = fresh();
    Ui ui;
    (void)frame(s, ui);
    (void)frame(s, ui);  // takes the first failure
    EXPECT_EQ(s.status, "Queue error: HTTP status 503");
    ASSERT_GE(s.join_retry.wait_s, 0.5f);
    EXPECT_NE(find_text(ui.dl, "Queue error: HTTP status 503 -- retrying in 1 s"), nullptr);
    EXPECT_EQ(request_lines(server()), std::vector<std::string>{"POST /mm/queue/join"});
    // Nothing more is sent until the screen's own wait has passed.
    const float wait = s.join_retry.wait_s;
    float waited = 0.0f;
    int frames = 2;
    for (; server().take_requests().empty(); ++frames) {
        ASSERT_LT(waited, 2.0f);
        (void)frame(s, ui);
        waited += 1.0f / 60.0f;
    }
    EXPECT_GE(waited + 1e-3f, wait);
    for (size_t sent = 2; frames < 600; ++frames) {
        (void)frame(s, ui);
        sent += server().take_requests().size();
        ASSERT_LE(sent, 5u) << "after " << frames << " frames of 1/60 s";
    }
    EXPECT_GE(s.join_retry.failures, 4u);
    EXPECT_FALSE(s.joined);

    // The player's own asking goes at once.
    ASSERT_FALSE(may_retry(s.join_retry));
    click(ui, 600, CANCEL_Y - 62.0f);  // Retry now
    ui.frame_time = 1.0f / 60.0f;
    (void)update_matchmaking(s, ui);
    settle(s);
    EXPECT_EQ(request_lines(server()), std::vector<std::string>{"POST /mm/queue/join"});

    // Those joins may have reached the queue: leaving sends its leave at once.
    (void)frame(s, ui);
    ASSERT_FALSE(may_retry(s.join_retry));
    press(ui, Key::Escape);
    EXPECT_TRUE(std::holds_alternative<MatchmakingResult::Back>(update_matchmaking(s, ui).v));
    settle(s);
    EXPECT_EQ(request_lines(server()), std::vector<std::string>{"DELETE /mm/queue/leave"});
}

// A reason as long as a new user may meet (229 characters, with a 503): the queue's line stays
// inside its box and the window, still says "Queue error: HTTP status 503" and counts the back-off
// down, and stays put while its dots change.
TEST_F(MatchmakingScreen, ALongReasonKeepsTheStatusAndCountdownInItsBoxAndStaysPut) {
    const std::string reason = "Service temporarily unavailable, try later " + std::string(186, 'W');
    ASSERT_EQ(reason.size(), 229u);
    server().reply("POST /mm/queue/join", 503, R"({"error":")" + reason + R"("})");
    for (const float width : {1200.0f, 640.0f}) {
        SCOPED_TRACE(width);
        seed_ui_rng(7);
        MatchmakingState s = fresh();
        Ui ui;
        ui.width = width;
        (void)frame(s, ui);
        (void)frame(s, ui);  // takes the failure
        ASSERT_TRUE(s.status.starts_with("Queue error: HTTP status 503: Service")) << s.status;
        const float box = std::min(QUEUE_LINE_W, width - 40.0f);
        std::optional<float> line_x;
        std::set<std::string> dots_seen;
        // Short frames: the dots go round while the back-off (at least half a second) still runs.
        for (int i = 0; i < 80; ++i) {
            (void)frame(s, ui, 0.001f);
            const TextRun* line = find_text_holding(ui.dl, "Queue error: HTTP status 503");
            ASSERT_NE(line, nullptr);
            EXPECT_TRUE(line->text.ends_with("... -- retrying in 1 s")) << line->text;
            const TextExtent e = text_extent(ui, *line);
            float right = e.right;
            std::string dots;
            for (const TextRun& t : ui.dl.texts) {
                if (t.y == line->y && &t != line) {
                    dots = t.text;
                    right = text_extent(ui, t).right;
                }
            }
            dots_seen.insert(dots);
            EXPECT_GE(e.left, width / 2.0f - box / 2.0f - 0.01f) << line->text;
            EXPECT_LE(right, width / 2.0f + box / 2.0f + 0.01f) << line->text << dots;
            if (!line_x) line_x = line->x;
            EXPECT_EQ(line->x, *line_x) << "the line moved with its dots \"" << dots << "\"";
        }
        EXPECT_EQ(dots_seen.size(), 4u);
    }
}

// A service's "timeoutSecs" of 1e308: the MATCH FOUND countdown reads as the longest prompt and
// stays inside its panel.
TEST_F(MatchmakingScreen, AHugeTimeoutIsClampedAndItsCountdownFitsThePanel) {
    server().route("GET /mm/queue/ready/u1",
                   Json::array({{{"body", R"({"status":"match_found","pendingMatchId":"p1","timeoutSecs":1e308})"}}}));
    MatchmakingState s = fresh();
    Ui ui;
    for (int i = 0; i < 61 && !s.pending_match_id; ++i) (void)frame(s, ui);
    ASSERT_EQ(s.pending_match_id, "p1");
    (void)frame(s, ui, 0.5f);
    const TextRun* countdown = find_text_holding(ui.dl, "Auto-declining in");
    ASSERT_NE(countdown, nullptr);
    EXPECT_EQ(countdown->text, "Auto-declining in " + std::to_string(static_cast<int>(MAX_MATCH_FOUND_SECS)) + "s...");
    const TextExtent e = text_extent(ui, *countdown);
    EXPECT_GE(e.left, CX - PROMPT_W / 2.0f);
    EXPECT_LE(e.right, CX + PROMPT_W / 2.0f);
}

// The queue answers every poll with 503: 20 s of screen time send at most 6 polls (one a second
// without the back-off), and the screen says the queue is not answering.
TEST_F(MatchmakingScreen, FailedPollsWaitTheirBackOff) {
    server().reply("GET /mm/queue/ready/u1", 503, "");
    seed_ui_rng(11);
    MatchmakingState s = fresh();
    s.joined = true;
    Ui ui;
    size_t polls = 0;
    for (int i = 0; i < 1200; ++i) {
        (void)frame(s, ui);
        polls += server().take_requests().size();
    }
    EXPECT_GE(polls, 3u);
    EXPECT_LE(polls, 6u);
    EXPECT_GE(s.poll_retry.failures, 3u);
    EXPECT_TRUE(std::any_of(ui.dl.texts.begin(), ui.dl.texts.end(), [](const auto& t) {
        return t.text.starts_with("The queue is not answering -- retrying in ");
    }));
}

// A poll answered with something unreadable says what, not that the queue is silent; either
// way the poll waits its back-off.
TEST_F(MatchmakingScreen, AnUnreadablePollIsNoSilentQueue) {
    const struct {
        const char* name;
        Json answer;
        const char* shown;
    } cases[] = {
        {"not a number", {{"body", R"({"status":"match_found","pendingMatchId":"p","timeoutSecs":"NaN"})"}},
         "Parse error: timeoutSecs \"NaN\" is not a finite number -- retrying in "},
        {"cut short", web_test::cut_short(R"({"status":)"), "Read error: "},
        {"not JSON", {{"body", "<html>"}}, "Parse error: "},
        {"service down", {{"status", 503}}, "The queue is not answering -- retrying in "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server().route("GET /mm/queue/ready/u1", Json::array({c.answer}));
        MatchmakingState s = fresh();
        s.joined = true;
        Ui ui;
        for (int i = 0; i < 61; ++i) (void)frame(s, ui);
        (void)frame(s, ui);
        EXPECT_EQ(request_lines(server()), std::vector<std::string>{"GET /mm/queue/ready/u1"});
        EXPECT_EQ(s.poll_retry.failures, 1u);
        EXPECT_FALSE(s.pending_match_id.has_value());
        EXPECT_TRUE(std::any_of(ui.dl.texts.begin(), ui.dl.texts.end(),
                                [&](const auto& t) { return t.text.starts_with(c.shown); }));
    }
}

TEST_F(MatchmakingScreen, AJoinCutShortHasJoinedAndAPollReadsPastARedirectPage) {
    server().route("POST /mm/queue/join", Json::array({web_test::cut_short("{}")}));  // its body is never read
    server().route("GET /mm/queue/ready/u1",
                   Json::array({web_test::redirect_page("/mm/queue/ready/u1"),
                                {{"body", R"({"status":"match_found","pendingMatchId":"p1"})"}}}));
    MatchmakingState s = fresh();
    Ui ui;
    for (int i = 0; i < 61; ++i) (void)frame(s, ui);
    EXPECT_TRUE(s.joined);
    EXPECT_EQ(request_lines(server()), (std::vector<std::string>{"POST /mm/queue/join", "GET /mm/queue/ready/u1",
                                                                 "GET /mm/queue/ready/u1"}));
    EXPECT_EQ(s.pending_match_id, "p1");
}

TEST_F(MatchmakingScreen, AcceptedMatchPollsEveryTwentyFramesUntilReady) {
    server().route("GET /mm/queue/ready/u1",
                   Json::array({{{"body", R"({"status":"match_found","pendingMatchId":"p1","timeoutSecs":7.5})"}},
                                {{"body", R"({"status":"waiting"})"}},
                                {{"body", R"({"status":"ready","token":"ct","matchId":"g1"})"}}}));
    MatchmakingState s = fresh();
    Ui ui;
    for (int i = 0; i < 61; ++i) (void)frame(s, ui);
    ASSERT_EQ(s.pending_match_id, "p1");
    EXPECT_EQ(s.match_countdown, 7.5f);
    (void)frame(s, ui, 0.25f);
    EXPECT_NE(find_text(ui.dl, "MATCH FOUND"), nullptr);
    EXPECT_NE(find_text(ui.dl, "Auto-declining in 8s..."), nullptr);  // 7.25 rounded up
    EXPECT_EQ(find_text(ui.dl, "MATCHMAKING"), nullptr);
    click(ui, ACCEPT_X, PROMPT_BUTTON_Y);
    EXPECT_TRUE(std::holds_alternative<MatchmakingResult::Stay>(update_matchmaking(s, ui).v));
    settle(s);
    EXPECT_TRUE(s.accepted);
    EXPECT_EQ(s.status, "Accepted -- waiting for game to start...");
    const auto got = server().take_requests();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[2].request_line, "POST /mm/queue/accept HTTP/1.1");
    EXPECT_EQ(got[2].body, R"({"pendingMatchId":"p1","userId":"u1"})");

    // Counter 61 now: polls at 80 (waiting) and 100 (ready: connect on the frame after).
    MatchmakingResult r = MatchmakingResult::Stay{};
    int frames = 0;
    while (std::holds_alternative<MatchmakingResult::Stay>(r.v) && frames < 100) {
        r = frame(s, ui);
        frames += 1;
    }
    EXPECT_EQ(frames, 40);
    const auto* c = std::get_if<MatchmakingResult::Connect>(&r.v);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->token, "ct");
    EXPECT_EQ(c->match_id, "g1");
    EXPECT_EQ(c->bot_path, std::nullopt);
    EXPECT_EQ(request_lines(server()), std::vector<std::string>(2, "GET /mm/queue/ready/u1"));
}

TEST_F(MatchmakingScreen, MatchFoundTimesOutOrIsDeclinedWithoutLeaving) {
    for (const bool click_decline : {false, true}) {
        SCOPED_TRACE(click_decline ? "decline" : "time-out");
        MatchmakingState s = fresh();
        s.joined = true;
        s.pending_match_id = "p2";
        s.match_countdown = click_decline ? 30.0f : -1.0f;
        Ui ui;
        if (click_decline) {
            click(ui, DECLINE_X, PROMPT_BUTTON_Y);
            ui.frame_time = 0.016f;
        } else {
            hover(ui, 5, 5);
        }
        EXPECT_TRUE(std::holds_alternative<MatchmakingResult::Back>(update_matchmaking(s, ui).v));
        settle(s);
        EXPECT_FALSE(s.joined);
        EXPECT_FALSE(s.pending_match_id.has_value());
        const auto got = server().take_requests();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].request_line, "POST /mm/queue/decline HTTP/1.1");
        EXPECT_EQ(got[0].body, R"({"pendingMatchId":"p2","userId":"u1"})");
    }
}

TEST_F(MatchmakingScreen, BotAcceptsEverythingItself) {
    server().route("GET /mm/queue/ready/u1",
                   Json::array({{{"body", R"({"status":"match_found","pendingMatchId":"p3"})"}},
                                {{"body", R"({"status":"ready","token":"ct"})"}}}));
    MatchmakingState s = fresh("/bots/b.py");
    Ui ui;
    for (int i = 0; i < 62; ++i) ASSERT_TRUE(std::holds_alternative<MatchmakingResult::Stay>(frame(s, ui).v));
    EXPECT_TRUE(s.accepted);
    EXPECT_EQ(find_text(ui.dl, "MATCH FOUND"), nullptr);
    const auto got = server().take_requests();
    ASSERT_EQ(got.size(), 3u) << "join, poll, accept: an accept went again by itself";
    EXPECT_EQ(got[0].body, R"({"displayName":"Ann","playerType":"human_bot","userId":"u1"})");
    EXPECT_EQ(got[2].request_line, "POST /mm/queue/accept HTTP/1.1");
    // The first poll after acceptance is at counter 80 (the prompt frame did not count).
    MatchmakingResult r = MatchmakingResult::Stay{};
    int frames = 0;
    for (; frames < 40 && std::holds_alternative<MatchmakingResult::Stay>(r.v); ++frames) r = frame(s, ui);
    EXPECT_EQ(frames, 20);
    const auto* c = std::get_if<MatchmakingResult::Connect>(&r.v);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->match_id, "");  // "ready" without "matchId"
    EXPECT_EQ(c->bot_path, "/bots/b.py");
}

TEST_F(MatchmakingScreen, GameFoundWithoutAcceptanceCountsDownFiveSeconds) {
    server().reply("GET /mm/queue/ready/u1", 200, R"({"status":"ready","token":"ct","matchId":"g2"})");
    for (const bool accept : {false, true}) {
        SCOPED_TRACE(accept ? "accept" : "time-out");
        MatchmakingState s = fresh();
        s.joined = true;
        s.frame_counter = 59;
        Ui ui;
        (void)frame(s, ui);
        (void)frame(s, ui);
        ASSERT_TRUE(s.game_found.has_value());
        EXPECT_EQ(s.game_found->countdown, 5.0f);
        server().take_requests();
        if (accept) {
            click(ui, ACCEPT_X, PROMPT_BUTTON_Y);
            ui.frame_time = 0.016f;
            const MatchmakingResult r = update_matchmaking(s, ui);
            ASSERT_TRUE(std::holds_alternative<MatchmakingResult::Connect>(r.v));
            EXPECT_EQ(std::get<MatchmakingResult::Connect>(r.v).match_id, "g2");
            EXPECT_TRUE(server().take_requests().empty());  // accepting a found game sends nothing
            continue;
        }
        for (int i = 0; i < 4; ++i) ASSERT_TRUE(std::holds_alternative<MatchmakingResult::Stay>(frame(s, ui, 1.0f).v));
        EXPECT_NE(find_text(ui.dl, "GAME FOUND"), nullptr);
        EXPECT_NE(find_text(ui.dl, "Auto-declining in 1s..."), nullptr);
        EXPECT_TRUE(std::holds_alternative<MatchmakingResult::Back>(frame(s, ui, 1.0f).v));
        EXPECT_EQ(request_lines(server()), std::vector<std::string>{"DELETE /mm/queue/leave"});
    }
}

TEST_F(MatchmakingScreen, CancelAndEscapeLeaveTheQueue) {
    // Refused: the leave still goes once, and the visit's end right after sends no second one.
    server().reply("DELETE /mm/queue/leave", 500, "");
    for (const bool escape : {false, true}) {
        MatchmakingState s = fresh();
        Ui ui;
        (void)frame(s, ui);
        server().take_requests();
        if (escape) {
            press(ui, Key::Escape);
        } else {
            click(ui, 600, CANCEL_Y);
        }
        EXPECT_TRUE(std::holds_alternative<MatchmakingResult::Back>(update_matchmaking(s, ui).v));
        settle(s);
        end_matchmaking_visit(s);  // the program's way out, right after
        settle(s);
        const auto got = server().take_requests();
        ASSERT_EQ(got.size(), 1u) << "the leave went again by itself";
        EXPECT_EQ(got[0].request_line, "DELETE /mm/queue/leave HTTP/1.1");
        EXPECT_EQ(got[0].body, R"({"userId":"u1"})");
    }
}

// The service holds the join; the player presses Escape. The game cannot know whether the
// service queued the player, so the leave goes, and at once: the join is cut, not waited for,
// whatever the service would have answered (taken, refused, dropped, cut short).
TEST_F(MatchmakingScreen, AJoinOnItsWayHoldsNeitherTheWindowNorTheLeave) {
    const struct {
        const char* name;
        Json answer;
    } cases[] = {
        {"taken", {{"status", 200}}},
        {"refused", {{"status", 500}}},
        {"unavailable", {{"status", 503}}},
        {"no answer", {{"drop", true}}},
        {"cut short", web_test::cut_short("{}")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string gate = std::string("join ") + c.name;  // a gate, once open, stays open
        Json held = c.answer;
        held["hold"] = gate;
        server().route("POST /mm/queue/join", Json::array({held}));
        const size_t before = server().requests().size();
        MatchmakingState s = fresh();
        Ui ui;
        for (int i = 0; i < 3; ++i) {
            hover(ui, 5, 5);
            EXPECT_TRUE(std::holds_alternative<MatchmakingResult::Stay>(update_matchmaking(s, ui).v));
            ASSERT_TRUE(web_test::still_on_its_way(s.join_request));
            EXPECT_EQ(s.status, "Searching for a game...");
            EXPECT_NE(find_text(ui.dl, "MATCHMAKING"), nullptr);
        }
        ASSERT_TRUE(server().wait_for_requests(before + 1));  // the service has the join
        press(ui, Key::Escape);
        const double left_at = steady_now_s();
        EXPECT_TRUE(std::holds_alternative<MatchmakingResult::Back>(update_matchmaking(s, ui).v));
        settle(s);  // the leave has been answered while the service still holds the join
        EXPECT_EQ(late_undos(server(), before + 1, left_at), std::vector<std::string>{})
            << "the bound is " << UNDO_BOUND_S << " s";
        EXPECT_EQ(request_lines(server()), (std::vector<std::string>{"POST /mm/queue/join", "DELETE /mm/queue/leave"}));
        server().release(gate);
    }
}

// An accept was sent (answered or still held); the player then cancels: the accept is declined
// and the queue left, in that order after the accept, and a held accept is cut, not waited for.
TEST_F(MatchmakingScreen, CancellingAfterAnAcceptDeclinesItThenLeaves) {
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "accept held" : "accept answered");
        const std::string gate = held ? "accept" : "open";
        server().route("POST /mm/queue/accept", Json::array({{{"status", 200}, {"hold", gate}}}));
        if (!held) server().release(gate);
        const size_t before = server().requests().size();
        MatchmakingState s = fresh();
        s.joined = true;
        s.pending_match_id = "p9";
        s.match_countdown = 30.0f;
        Ui ui;
        click(ui, ACCEPT_X, PROMPT_BUTTON_Y);
        ui.frame_time = 0.016f;
        EXPECT_TRUE(std::holds_alternative<MatchmakingResult::Stay>(update_matchmaking(s, ui).v));
        ASSERT_TRUE(server().wait_for_requests(before + 1));
        if (!held) settle(s);
        press(ui, Key::Escape);
        const double left_at = steady_now_s();
        EXPECT_TRUE(std::holds_alternative<MatchmakingResult::Back>(update_matchmaking(s, ui).v));
        settle(s);
        ASSERT_TRUE(server().wait_for_requests(before + 3));
        EXPECT_EQ(late_undos(server(), before + 1, left_at), std::vector<std::string>{})
            << "the bound is " << UNDO_BOUND_S << " s";
        if (held) server().release(gate);
        const auto got = server().take_requests();
        ASSERT_EQ(got.size(), 3u);
        EXPECT_EQ(got[0].request_line, "POST /mm/queue/accept HTTP/1.1");
        EXPECT_EQ(got[1].request_line, "POST /mm/queue/decline HTTP/1.1");
        EXPECT_EQ(got[1].body, R"({"pendingMatchId":"p9","userId":"u1"})");
        EXPECT_EQ(got[2].request_line, "DELETE /mm/queue/leave HTTP/1.1");
    }
}

TEST_F(MatchmakingScreen, APollOnItsWayIsNotSentAgain) {
    server().route("GET /mm/queue/ready/u1",
                   Json::array({{{"hold", "poll"}, {"body", R"({"status":"match_found","pendingMatchId":"p4"})"}}}));
    MatchmakingState s = fresh();
    s.joined = true;
    s.frame_counter = 59;
    Ui ui;
    for (int i = 0; i < 130; ++i) {
        hover(ui, 5, 5);
        ASSERT_TRUE(std::holds_alternative<MatchmakingResult::Stay>(update_matchmaking(s, ui).v));
    }
    EXPECT_EQ(s.frame_counter, 189u);  // due at 60, 120 and 180
    ASSERT_TRUE(server().wait_for_requests(1));
    EXPECT_EQ(request_lines(server()), std::vector<std::string>{"GET /mm/queue/ready/u1"});
    server().release("poll");
    settle(s);
    (void)frame(s, ui);
    EXPECT_EQ(s.pending_match_id, "p4");
    EXPECT_TRUE(server().take_requests().empty());
}

// The service holds the first visit's join, then its leave; the player leaves and comes back at
// once. The join is cut and the leave follows it; the next visit's join waits for the leave, so
// the player stays queued; a poll on its way when the screen is left is cancelled, and the leave
// still goes.
TEST_F(MatchmakingScreen, RequestsReachTheServiceInThePlayersOrderAcrossVisits) {
    server().route("POST /mm/queue/join", Json::array({{{"hold", "first join"}}, {{"status", 200}}}));
    server().route("DELETE /mm/queue/leave", Json::array({{{"hold", "first leave"}}, {{"status", 200}}}));
    Ui ui;
    {
        MatchmakingState first = fresh();
        hover(ui, 5, 5);
        (void)update_matchmaking(first, ui);
        ASSERT_TRUE(server().wait_for_requests(1));
        press(ui, Key::Escape);
        EXPECT_TRUE(std::holds_alternative<MatchmakingResult::Back>(update_matchmaking(first, ui).v));
    }
    MatchmakingState second = fresh();
    hover(ui, 5, 5);
    (void)update_matchmaking(second, ui);
    // The player is in no queue yet, and the screen says what it waits for.
    EXPECT_NE(find_text(ui.dl, "Waiting for the last leave to reach the queue"), nullptr);
    EXPECT_EQ(find_text(ui.dl, "Searching for a game..."), nullptr);
    ASSERT_TRUE(server().wait_for_requests(2));  // the leave, while the service holds the join
    const double released_at =
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    server().release("first leave");
    settle(second);
    ASSERT_TRUE(server().wait_for_requests(3));
    const double joined_at = server().requests()[2].at_s;
    EXPECT_EQ(request_lines(server()),
              (std::vector<std::string>{"POST /mm/queue/join", "DELETE /mm/queue/leave", "POST /mm/queue/join"}));
    // Arrival order alone could hide a join that went at once and only met a slow leave's arrival.
    EXPECT_GE(joined_at, released_at) << "the next visit's join reached the queue before the last visit's leave was answered";
    (void)frame(second, ui);
    EXPECT_TRUE(second.joined);

    // Joined now; a poll the service never answers is on its way when the player leaves again.
    server().route("GET /mm/queue/ready/u1", Json::array({{{"hang", true}}}));
    second.frame_counter = 59;
    hover(ui, 5, 5);
    (void)update_matchmaking(second, ui);
    ASSERT_TRUE(server().wait_for_requests(4));
    press(ui, Key::Escape);
    EXPECT_TRUE(std::holds_alternative<MatchmakingResult::Back>(update_matchmaking(second, ui).v));
    ASSERT_TRUE(server().wait_for_requests(5));
    EXPECT_EQ(request_lines(server()), (std::vector<std::string>{"GET /mm/queue/ready/u1", "DELETE /mm/queue/leave"}));
    server().release("first join");
}

// A service that holds every join and leave: quick visits keep at most the first join (cut) and
// its leave on their way; a later visit's join, still waiting behind them, is withdrawn with its
// visit and never sent.
TEST_F(MatchmakingScreen, QuickVisitsAgainstASilentServiceKeepOneJoinAndOneLeave) {
    server().route("POST /mm/queue/join", Json::array({{{"hold", "joins"}}}));
    server().route("DELETE /mm/queue/leave", Json::array({{{"hold", "joins"}}}));
    const size_t before = web_test::thread_count();
    Ui ui;
    for (int visit = 0; visit < 10; ++visit) {
        MatchmakingState s = fresh();
        hover(ui, 5, 5);
        (void)update_matchmaking(s, ui);
        if (visit == 0) {
            ASSERT_TRUE(server().wait_for_requests(1));  // the first join has begun
        }
        press(ui, Key::Escape);
        EXPECT_TRUE(std::holds_alternative<MatchmakingResult::Back>(update_matchmaking(s, ui).v));
    }
    EXPECT_TRUE(web_test::threads_back_to(before + 2, std::chrono::milliseconds(DEFAULT_TOTAL_TIMEOUT_MS / 2)))
        << web_test::thread_count() << " threads, " << before << " before the visits";
    server().release("joins");
    ASSERT_TRUE(server().wait_for_requests(2));
    ASSERT_TRUE(server().wait_for_answers(2));
    EXPECT_EQ(request_lines(server()), (std::vector<std::string>{"POST /mm/queue/join", "DELETE /mm/queue/leave"}));
}

}  // namespace
}  // namespace quill
