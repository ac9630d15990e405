/*
 * Runs update_spectate_connect against the fixture's local test server, whose routes answer GET
 * /mm/matches from scripted replies: in order, held until released, or cut short. connect_frame
 * pairs one frame with waiting for the request it sent, so the next frame takes the answer. Tests
 * then check the screen state, the drawn texts and the requests the server saw. Counting with
 * take_requests, which drains the server's log, shows when and how often the screen asks.
 */
#include "screens/spectate_connect.h"

#include <gtest/gtest.h>

#include "core/stuck_test_fixture.h"
#include "screens/web_screen_test_support.h"
#include "ui/ui_rng.h"
#include "ui/ui_test_support.h"
#include "web/http.h"
#include "web/request_test_support.h"
#include "web/service_text.h"

namespace quill {
namespace {

using namespace testing_ui;
using Json = nlohmann::json;
using web_screen_test::WebScreenTest;

// Two matches in the object form; other tests use the array form [matchId, humanCount, botCount,
// phase, spectatorWsUrl].
constexpr const char* TWO_MATCHES = R"({"matches":[
    {"matchId":"g1","humanCount":2,"botCount":1,"phase":"InProgress","spectatorWsUrl":"wss://feed/1"},
    {"matchId":"g2","humanCount":0,"botCount":4,"phase":"Betting","spectatorWsUrl":"wss://feed/2"}]})";

// One frame with the cursor off every button; then, so that the next frame finds it, waits
// (until stuck) for the answer of the request in flight.
SpectateConnectResult connect_frame(SpectateConnectState& s, Ui& ui) {
    // The cursor at (5, 5) is off every button and the frame time is 1/60 s, so 60 calls pass one
    // second of back-off.
    hover(ui, 5, 5);
    ui.frame_time = 1.0f / 60.0f;
    SpectateConnectResult r = update_spectate_connect(s, ui);
    web_test::settle_answer(s.list_request);
    return r;
}

// Frames until the list is shown; false once that is stuck.
bool frames_until_loaded(SpectateConnectState& s, Ui& ui) {
    // Up to 1000 frames. loaded stays set once any list arrives, so this also ends after a later
    // failed refresh.
    for (int i = 0; i < 1000 && !s.loaded; ++i) (void)connect_frame(s, ui);
    return s.loaded;
}

const std::string* error_message(const SpectateConnectState& s) {
    const auto* e = std::get_if<SpectateScreenState::Error>(&s.screen.v);
    return e ? &e->message : nullptr;
}

class SpectateConnectScreen : public WebScreenTest {};

TEST_F(SpectateConnectScreen, FetchesUntilASuccessWithABackOffAfterEachFailureThenEvery180) {
    // Replies come in order: two 503s, then the list. The first frame asks and the second takes
    // the first 503.
    server().route("GET /mm/matches", Json::array({{{"status", 503}}, {{"status", 503}}, {{"body", TWO_MATCHES}}}));
    seed_ui_rng(3);
    SpectateConnectState s;
    Ui ui;
    (void)connect_frame(s, ui);  // each answer is taken by the frame after the one that asked
    EXPECT_NE(find_text(ui.dl, "Fetching games..."), nullptr);
    (void)connect_frame(s, ui);
    ASSERT_NE(error_message(s), nullptr);
    EXPECT_EQ(*error_message(s), "Could not reach orchestrator: HTTP status 503");
    EXPECT_NE(find_text(ui.dl, "Cannot reach orchestrator:"), nullptr);
    EXPECT_NE(find_text(ui.dl, "Could not reach orchestrator: HTTP status 503"), nullptr);
    EXPECT_NE(find_text(ui.dl, "retrying in 1 s"), nullptr);
    EXPECT_EQ(server().take_requests().size(), 1u);
    // Not asked again before the screen's own wait has passed.
    const float wait = s.retry.wait_s;
    float waited = 0.0f;
    while (server().take_requests().empty()) {
        ASSERT_LT(waited, 2.0f);
        (void)connect_frame(s, ui);
        waited += 1.0f / 60.0f;
    }
    // The tolerance covers rounding in the sum of 1/60 s steps.
    EXPECT_GE(waited + 1e-3f, wait);
    for (int i = 0; i < 600 && !s.loaded; ++i) (void)connect_frame(s, ui);
    EXPECT_TRUE(s.loaded);
    EXPECT_EQ(server().take_requests().size(), 1u);
    EXPECT_TRUE(may_retry(s.retry));  // an honest answer resets the wait
    while (s.frame_counter % 180 != 179) (void)connect_frame(s, ui);
    // No refresh was sent on the way to one frame before the next multiple of 180.
    EXPECT_TRUE(server().take_requests().empty());
    server().reply("GET /mm/matches", 500, "");  // an outage shows at the next refresh only
    (void)connect_frame(s, ui);
    // That frame sent the refresh; its 500 is taken only by the next frame, which replaces the
    // list with an error while loaded stays true.
    EXPECT_EQ(server().take_requests().size(), 1u);
    EXPECT_EQ(error_message(s), nullptr);
    (void)connect_frame(s, ui);
    ASSERT_NE(error_message(s), nullptr);
    EXPECT_TRUE(s.loaded);
    (void)connect_frame(s, ui);
    // The failure started a back-off, so no refresh follows right away.
    EXPECT_TRUE(server().take_requests().empty());
}

// A live list answered with 503 at once: 10 s of frames send 4 or 5 requests (600 without the
// back-off); "Retry now" asks at once.
TEST_F(SpectateConnectScreen, AFailingListIsNotHammered) {
    // Every ask fails, and 600 frames are 10 s.
    server().reply("GET /mm/matches", 503, "");
    seed_ui_rng(9);
    SpectateConnectState s;
    Ui ui;
    size_t sent = 0;
    for (int i = 0; i < 600; ++i) {
        (void)connect_frame(s, ui);
        sent += server().take_requests().size();
    }
    EXPECT_GE(sent, 4u);
    EXPECT_LE(sent, 5u);
    ASSERT_FALSE(may_retry(s.retry));
    // The Retry now button is 300 x 44 at y0 + 60, with y0 = 0.24 x 800 = 192. This clicks its
    // middle, and the request goes out in the same frame although the wait is not over.
    click(ui, 600, 0.24f * 800 + 60 + 22);  // Retry now
    ui.frame_time = 1.0f / 60.0f;
    (void)update_spectate_connect(s, ui);
    web_test::settle_answer(s.list_request);
    EXPECT_EQ(server().take_requests().size(), 1u);
}

TEST_F(SpectateConnectScreen, AWaitingRequestNeitherHoldsTheWindowNorIsSentTwice) {
    // The server holds the only reply until released, so the request stays out over many frames.
    server().route("GET /mm/matches", Json::array({{{"hold", "list"}, {"body", TWO_MATCHES}}}));
    SpectateConnectState s;
    Ui ui;
    for (int i = 0; i < 3; ++i) {
        hover(ui, 5, 5);
        EXPECT_TRUE(std::holds_alternative<SpectateConnectResult::Stay>(update_spectate_connect(s, ui).v));
        ASSERT_TRUE(web_test::still_on_its_way(s.list_request));
        EXPECT_TRUE(std::holds_alternative<SpectateScreenState::Loading>(s.screen.v));
        EXPECT_NE(find_text(ui.dl, "Fetching games..."), nullptr);
    }
    // Escape leaves at once with the request still out; releasing it afterwards lets the same
    // state take the list, and the server still saw one request.
    press(ui, Key::Escape);
    EXPECT_TRUE(std::holds_alternative<SpectateConnectResult::Back>(update_spectate_connect(s, ui).v));
    ASSERT_TRUE(server().wait_for_requests(1));
    EXPECT_EQ(server().requests().size(), 1u);
    server().release("list");
    ASSERT_TRUE(frames_until_loaded(s, ui));
    EXPECT_NE(find_text(ui.dl, "Game 2   0 humans  4 bots"), nullptr);
    EXPECT_EQ(server().requests().size(), 1u);
}

TEST_F(SpectateConnectScreen, CardsAndWatch) {
    server().reply("GET /mm/matches", 200, TWO_MATCHES);
    SpectateConnectState s;
    Ui ui;
    ASSERT_TRUE(frames_until_loaded(s, ui));
    // The first card's line is at cx - 228, and its baseline is at y0 + 22 + 22.
    const TextRun* line = find_text(ui.dl, "Game 1   2 humans  1 bots");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->x, 600.0f - 228.0f);
    EXPECT_EQ(line->y, 0.24f * 800.0f + 22.0f + 22.0f);
    EXPECT_NE(find_text(ui.dl, "Game 2   0 humans  4 bots"), nullptr);
    EXPECT_NE(find_text(ui.dl, "Betting"), nullptr);
    EXPECT_NE(find_text(ui.dl, "LIVE GAMES"), nullptr);
    // The second card's Watch button: (740, 192 + 22 + 72 + 7).
    click(ui, 785.0f, 192.0f + 22.0f + 72.0f + 30.0f);
    // The click lands inside the second card's 90 x 50 Watch button, and the result carries that
    // match's feed URL and id.
    const SpectateConnectResult r = update_spectate_connect(s, ui);
    const auto* w = std::get_if<SpectateConnectResult::Watch>(&r.v);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->ws_url, "wss://feed/2");
    EXPECT_EQ(w->match_id, "g2");
}

TEST_F(SpectateConnectScreen, ListTextsAndErrors) {
    const struct {
        Json responses;
        const char* want;  // drawn text, or the start of the error message
        bool error;
    } cases[] = {
        {Json::array({{{"body", R"({"matches":[]})"}}}), "No games running — check back soon", false},
        {Json::array({{{"body", R"({"matches":[{"matchId":"g","humanCount":1,"botCount":0,"phase":"p"}]})"}}}),
         "Parse error: missing field `spectatorWsUrl`", true},
        {Json::array({{{"body_hex", "7b22ff227d"}}}), "Read error: ", true},
        {Json::array({web_test::cut_short(R"({"matches":[)")}), "Read error: ", true},
        {Json::array({web_test::redirect_page("/mm/matches"), {{"body", TWO_MATCHES}}}), "Game 1   2 humans  1 bots",
         false},
    };
    // Each case starts from a fresh state; two frames send the request and take its answer, and a
    // redirect is followed before the answer is taken.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.want);
        server().route("GET /mm/matches", c.responses);
        SpectateConnectState s;
        Ui ui;
        (void)connect_frame(s, ui);
        (void)connect_frame(s, ui);
        if (c.error) {
            ASSERT_NE(error_message(s), nullptr);
            EXPECT_TRUE(error_message(s)->starts_with(c.want)) << *error_message(s);
            // A failed first fetch never sets loaded.
            EXPECT_FALSE(s.loaded);
        } else {
            EXPECT_NE(find_text(ui.dl, c.want), nullptr);
        }
    }
}

TEST_F(SpectateConnectScreen, OnlyTheCardsTheWindowShowsAreDrawn) {
    std::string answer = R"({"matches":[)";
    // Thirty matches in the array form.
    for (int i = 0; i < 30; ++i) answer += (i == 0 ? "" : ",") + std::string(R"(["g",1,1,"p","w"])");
    server().reply("GET /mm/matches", 200, answer + "]}");
    SpectateConnectState s;
    Ui ui;
    ASSERT_TRUE(frames_until_loaded(s, ui));
    // Tops at 214 + 72 i: the ninth card starts at 790, the tenth would start below the window.
    EXPECT_NE(find_text(ui.dl, "Game 9   1 humans  1 bots"), nullptr);
    EXPECT_EQ(find_text(ui.dl, "Game 10   1 humans  1 bots"), nullptr);
    size_t watch_buttons = 0;
    for (const TextRun& t : ui.dl.texts) watch_buttons += t.text == "Watch" ? 1 : 0;
    // Only the nine drawn cards have Watch buttons, so only those can be clicked.
    EXPECT_EQ(watch_buttons, 9u);
}

// About 55,000 matches fill the 4 MiB answer cap: the list keeps the first MAX_LIVE_MATCHES.
TEST_F(SpectateConnectScreen, AHugeListIsKeptCapped) {
    std::string answer = R"({"matches":[["g0",1,1,"p","w0"])";
    // Adds matches while the answer stays at least 64 bytes under MAX_ANSWER_BYTES, so it fits the
    // cap; the parsed list keeps the first MAX_LIVE_MATCHES in order.
    for (size_t i = 1; answer.size() + 64 < MAX_ANSWER_BYTES; ++i) {
        answer += R"(,["g)" + std::to_string(i) + R"(",1,1,"p","w"])";
    }
    server().reply("GET /mm/matches", 200, answer + "]}");
    SpectateConnectState s;
    Ui ui;
    ASSERT_TRUE(frames_until_loaded(s, ui));
    const auto& matches = std::get<SpectateScreenState::Loaded>(s.screen.v).matches;
    ASSERT_EQ(matches.size(), MAX_LIVE_MATCHES);
    EXPECT_EQ(matches.front().match_id, "g0");
    EXPECT_EQ(matches.back().match_id, "g" + std::to_string(MAX_LIVE_MATCHES - 1));
}

// A service's outsized phase, counts or error are cut with "..." to their boxes: the card's text
// ends before its Watch button, the error within its 440 px.
TEST_F(SpectateConnectScreen, ServiceTextsAreDrawnCutToTheirBoxes) {
    const std::string huge(3'900'000, 'x');
    const struct {
        const char* name;
        std::string answer;
        bool error;
        float right;  // of the box the texts must end in
    } cases[] = {
        {"a huge phase", R"({"matches":[["g",1,1,")" + huge + R"(","w"]]})", false, CX + 132.0f},
        {"an error quoting a huge text", R"({"matches":[["g",")" + huge + R"(",1,"p","w"]]})", true, CX + 220.0f},
    };
    // Right bounds: the card text starts at cx - 228 and may be 360 wide, ending at cx + 132; the
    // error starts at cx - 220 and may be 440 wide, ending at cx + 220. The second case puts the
    // huge text where a count belongs, so it fails and the error quotes it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server().reply("GET /mm/matches", 200, c.answer);
        SpectateConnectState s;
        Ui ui;
        (void)connect_frame(s, ui);
        (void)connect_frame(s, ui);
        ASSERT_EQ(error_message(s) != nullptr, c.error);
        bool cut_text_drawn = false;
        for (const TextRun& t : ui.dl.texts) {
            if (t.text == "Watch" || t.text == "Back") continue;
            EXPECT_LE(text_extent(ui, t).right, c.right) << t.text.substr(0, 60);
            // At least one text must be the cut one: the x's kept, ending in the ellipsis.
            cut_text_drawn = cut_text_drawn || (t.text.find("xxxxxxxx") != std::string::npos && t.text.ends_with("..."));
        }
        EXPECT_TRUE(cut_text_drawn);
    }
}

TEST_F(SpectateConnectScreen, BackAndEscape) {
    server().reply("GET /mm/matches", 200, R"({"matches":[]})");
    SpectateConnectState s;
    Ui ui;
    click(ui, 600, 0.9f * 800.0f + 25.0f);
    EXPECT_TRUE(std::holds_alternative<SpectateConnectResult::Back>(update_spectate_connect(s, ui).v));
    press(ui, Key::Escape);
    EXPECT_TRUE(std::holds_alternative<SpectateConnectResult::Back>(update_spectate_connect(s, ui).v));
}

// Quick visits of the list while the service holds every answer: leaving cancels each visit's
// request, so its thread ends long before the request's own time-out would end it.
TEST_F(SpectateConnectScreen, LeavingEndsTheRequestItsServiceHolds) {
    // Every reply is held forever; each visit makes a fresh state, asks once and leaves with
    // Escape.
    server().route("GET /mm/matches", Json::array({{{"hold", "never"}, {"body", R"({"matches":[]})"}}}));
    const size_t before = web_test::thread_count();
    constexpr size_t VISITS = 20;
    Ui ui;
    for (size_t i = 1; i <= VISITS; ++i) {
        SpectateConnectState s;
        hover(ui, 5, 5);
        (void)update_spectate_connect(s, ui);
        ASSERT_TRUE(server().wait_for_requests(i));
        press(ui, Key::Escape);
        EXPECT_TRUE(std::holds_alternative<SpectateConnectResult::Back>(update_spectate_connect(s, ui).v));
    }
    // The request threads must end within half the default time-out.
    EXPECT_TRUE(web_test::threads_back_to(before, std::chrono::milliseconds(DEFAULT_TOTAL_TIMEOUT_MS / 2)))
        << web_test::thread_count() << " threads, " << before << " before the visits";
    // Releases the held replies so nothing waits on them after the test.
    server().release("never");
}

}  // namespace
}  // namespace quill
