// The bet-on-winner panel: drawing and input through the recorded frame, requests against a
// real local web API.
#include "spectator/bet_panel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <thread>

#include "core/stuck_test_fixture.h"
#include "render/player_colors.h"
#include "spectator/feed_test_server.h"
#include "spectator/spectator_colors.h"
#include "ui/ui_rng.h"
#include "ui/ui_test_support.h"
#include "web/request_test_support.h"
#include "web/http.h"
#include "web/request_test_support.h"
#include "web/service_text.h"
#include "web/web_test_server.h"

namespace quill {
namespace {

using web_test::NOWHERE;
using web_test::RecordedRequest;
using web_test::WebTestServer;
using testing_ui::click;
using testing_ui::find_text;
using testing_ui::hover;

constexpr float X0 = 1200.0f - 310.0f;
constexpr float L = X0 + 14.0f;

// A pool answer's slot element.
nlohmann::json slot(size_t seat, int64_t staked, std::optional<double> odds) {
    nlohmann::json s = {{"slot", seat}, {"totalStaked", staked}, {"betCount", 1}};
    if (odds) s["impliedOdds"] = *odds;
    return s;
}

// The pool as the panel keeps a pool answer of these slots.
Pool pool_of(int64_t total, std::vector<nlohmann::json> slots) {
    const Result<JsonDocument> doc = parse_json(nlohmann::json{{"totalPool", total}, {"slots", slots}}.dump());
    EXPECT_TRUE(doc.ok());
    return read_pool(doc->root()).value();
}

// Draws frames numbered `frame` until `done` holds (a request answered); false once it is
// stuck. The number stays put: frames drawn this fast would otherwise refresh (and so drop)
// the requests every few milliseconds.
template <typename Done>
bool frames_until(Ui& ui, BettingPanelState& panel, uint32_t frame, std::optional<size_t>& hl, Done done) {
    const auto until = std::chrono::steady_clock::now() + test::STUCK_AFTER;
    while (std::chrono::steady_clock::now() < until) {
        hover(ui, 0.0f, 0.0f);
        draw_betting_panel(ui, panel, frame, {}, hl);
        frame = std::max(frame, 2u);
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));  // never a core taken from the request thread and the server
    }
    return false;
}

TEST(BetPanel, BalanceTextGroupsDigits) {
    EXPECT_EQ(balance_text(1234567), "1,234,567 cr");
    EXPECT_EQ(balance_text(-123456), "-123,456 cr");
    EXPECT_EQ(balance_text(999), "999 cr");
    EXPECT_EQ(balance_text(std::nullopt), "...");
}

TEST(BetPanel, HeaderAndWaitingForTheMatch) {
    Ui ui;
    std::optional<size_t> hl;
    BettingPanelState out = new_betting_panel("m1", std::nullopt, NOWHERE);
    out.last_refresh_frame = 5;  // no refresh in these frames
    draw_betting_panel(ui, out, 6, {}, hl);
    const TextRun* login = find_text(ui.dl, "Log in to place bets");
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login->x, L);
    EXPECT_EQ(login->y, 29.0f);
    const TextRun* waiting = find_text(ui.dl, "Waiting for match...");
    ASSERT_NE(waiting, nullptr);
    EXPECT_EQ(waiting->y, 101.0f);
    EXPECT_NE(find_text(ui.dl, "No bets placed yet"), nullptr);
    EXPECT_EQ(find_text(ui.dl, "No bets placed yet")->y, BET_ROWS_TOP + 54.0f);

    ui = Ui{};
    BettingPanelState in = new_betting_panel("m1", std::string("tok"), NOWHERE);
    in.last_refresh_frame = 5;
    in.balance = 1234567;
    draw_betting_panel(ui, in, 6, {}, hl);
    ASSERT_NE(find_text(ui.dl, "Balance"), nullptr);
    const TextRun* bal = find_text(ui.dl, "1,234,567 cr");
    ASSERT_NE(bal, nullptr);
    EXPECT_FLOAT_EQ(bal->x + measure_text(ui, "1,234,567 cr", 15.0f).width, X0 + 296.0f);
}

TEST(BetPanel, SeatRowsPoolFiguresAndEstimate) {
    Ui ui;
    std::optional<size_t> hl;
    BettingPanelState p = new_betting_panel("m1", std::string("tok"), NOWHERE);
    p.last_refresh_frame = 5;
    p.num_players = 3;
    p.pool = pool_of(1000, {slot(1, 400, 2.46), slot(0, 600, std::nullopt)});
    p.selected = 1;
    const std::vector<std::string> names = {"Ann", "A very long display name indeed"};
    draw_betting_panel(ui, p, 6, names, hl);

    ASSERT_NE(find_text(ui.dl, "Pool  1000 cr"), nullptr);
    const TextRun* ann = find_text(ui.dl, "Ann");
    ASSERT_NE(ann, nullptr);
    EXPECT_EQ(ann->y, BET_ROWS_TOP + 24.0f);
    const TextRun* p3 = find_text(ui.dl, "P3");  // fewer names than seats
    ASSERT_NE(p3, nullptr);
    EXPECT_EQ(p3->y, BET_ROWS_TOP + 86.0f + 24.0f);
    bool cut = false;
    for (const TextRun& t : ui.dl.texts) cut = cut || (t.text.starts_with("A very") && t.text.ends_with("..."));
    EXPECT_TRUE(cut);
    EXPECT_NE(find_text(ui.dl, "2.5x"), nullptr);  // seat 1's odds
    EXPECT_NE(find_text(ui.dl, "400 cr"), nullptr);
    EXPECT_NE(find_text(ui.dl, "600 cr"), nullptr);  // seat 0: stake but no odds ("--")
    EXPECT_NE(find_text(ui.dl, "0 cr"), nullptr);    // seat 2: not in the pool
    // The selected row is drawn highlighted.
    EXPECT_EQ(testing_ui::shapes_at(ui.dl, ShapeKind::Rect, L, BET_ROWS_TOP + 43.0f, 282.0f, 38.0f)[0]->color,
              to_color8(rgb8(35, 50, 80)));
    // Amount 100 on seat 1: payable 1045, 100 / 500 of it.
    const TextRun* est = find_text(ui.dl, "~209 cr");
    ASSERT_NE(est, nullptr);
    const float yb = BET_ROWS_TOP + 43.0f * 3 + 10.0f + 20.0f;
    EXPECT_EQ(est->y, yb + 22.0f);
    EXPECT_NE(find_text(ui.dl, "Place Bet"), nullptr);
}

// A service's extreme numbers (odds of 1.79e308, 64-bit stakes, pool and balance) are drawn within
// the panel: every text ends inside its right edge and no row's text reaches into its name.
TEST(BetPanel, ExtremeServiceNumbersStayWithinThePanel) {
    Ui ui;
    std::optional<size_t> hl;
    BettingPanelState p = new_betting_panel("m1", std::string("tok"), NOWHERE);
    p.last_refresh_frame = 5;
    p.num_players = 2;
    p.balance = std::numeric_limits<int64_t>::min();
    p.pool = pool_of(INT64_MAX, {slot(0, INT64_MAX, 1.79e308), slot(1, INT64_MIN, -1.79e308)});
    p.selected = 0;
    p.amount_text = "999999999";
    p.bets = {ActiveBet{0, INT64_MAX, std::nullopt, "active"}};
    draw_betting_panel(ui, p, 6, {}, hl);
    EXPECT_NE(find_text(ui.dl, "1.8e+308x"), nullptr);
    for (const TextRun& t : ui.dl.texts) {
        const float w = measure_text(ui, t.text, t.size).width;
        EXPECT_LE(t.x + w, X0 + 300.0f) << t.text;
        EXPECT_LE(w, 140.0f) << t.text;  // no number runs across the panel
    }
}

// A feed may name 255 seats: rows wholly below the window are neither laid out nor drawn.
TEST(BetPanel, SeatRowsBelowTheWindowAreNotDrawn) {
    Ui ui;
    std::optional<size_t> hl;
    BettingPanelState p = new_betting_panel("m1", std::nullopt, NOWHERE);
    p.last_refresh_frame = 5;
    p.num_players = 255;
    draw_betting_panel(ui, p, 6, {}, hl);
    // Rows from 124, 43 apart: the 16th starts at 769, the 17th would start below 800.
    EXPECT_NE(find_text(ui.dl, "P16"), nullptr);
    EXPECT_EQ(find_text(ui.dl, "P17"), nullptr);
    EXPECT_LT(ui.dl.texts.size() + ui.dl.shapes.size(), 1000u);
}

TEST(BetPanel, RowClicksToggleHighlightAndSelectionOnlyWhenSignedIn) {
    std::optional<size_t> hl;
    BettingPanelState out = new_betting_panel("m1", std::nullopt, NOWHERE);
    out.last_refresh_frame = 5;
    out.num_players = 2;
    Ui ui;
    click(ui, L + 100.0f, BET_ROWS_TOP + 43.0f + 20.0f);  // seat 1's row
    draw_betting_panel(ui, out, 6, {}, hl);
    EXPECT_EQ(hl, 1u);
    EXPECT_FALSE(out.selected.has_value());
    EXPECT_NE(find_text(ui.dl, "Select a player"), nullptr);
    click(ui, L + 100.0f, BET_ROWS_TOP + 43.0f + 20.0f);
    draw_betting_panel(ui, out, 7, {}, hl);
    EXPECT_FALSE(hl.has_value());

    BettingPanelState in = new_betting_panel("m1", std::string("tok"), NOWHERE);
    in.last_refresh_frame = 5;
    in.num_players = 2;
    click(ui, L, BET_ROWS_TOP);  // seat 0's top-left corner
    draw_betting_panel(ui, in, 6, {}, hl);
    EXPECT_EQ(hl, 0u);
    EXPECT_EQ(in.selected, 0u);
}

TEST(BetPanel, AmountBoxFocusBackspaceAndAnEmptyAmount) {
    std::optional<size_t> hl;
    BettingPanelState p = new_betting_panel("m1", std::string("tok"), NOWHERE);
    p.last_refresh_frame = 5;
    p.num_players = 1;
    p.selected = 0;
    p.pool = pool_of(10, {});
    const float yb = BET_ROWS_TOP + 43.0f + 10.0f + 20.0f;
    Ui ui;
    click(ui, L + 5.0f, yb + 5.0f);
    draw_betting_panel(ui, p, 6, {}, hl);
    EXPECT_TRUE(p.amount_focused);
    for (int i = 0; i < 3; ++i) {
        hover(ui, 0.0f, 0.0f);
        press_key(ui.input, Key::Backspace, false);
        draw_betting_panel(ui, p, 7, {}, hl);
    }
    EXPECT_EQ(p.amount_text, "");
    EXPECT_EQ(find_text(ui.dl, "~0 cr"), nullptr);  // no estimate for an empty amount

    const float yp = yb + 44.0f;
    click(ui, L + 10.0f, yp + 10.0f);
    draw_betting_panel(ui, p, 9, {}, hl);
    EXPECT_EQ(p.status, "Enter a valid amount");
    EXPECT_TRUE(p.status_is_error);
    EXPECT_FALSE(p.pending_place.has_value());
    EXPECT_FALSE(p.amount_focused);  // a press outside the box unfocuses it
    hover(ui, 0.0f, 0.0f);
    draw_betting_panel(ui, p, 10, {}, hl);
    const TextRun* status = find_text(ui.dl, "Enter a valid amount");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->color, to_color8(rgb8(220, 90, 90)));
    EXPECT_EQ(status->y, yp + 14.0f);
}

// The rows, the pool line and the service's notice keep their places whether the pool is known
// or not and whether the service answers: nothing jumps, and the notice has its own line, clear
// of the heading above it and the rows below.
TEST(BetPanel, TheLayoutStaysPutAndTheNoticeClearsTheHeading) {
    seed_ui_rng(3);
    const struct {
        const char* name;
        bool pool;
        bool failing;
    } cases[] = {{"pool known", true, false}, {"pool unknown", false, false}, {"service failing", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BettingPanelState p = new_betting_panel("m1", std::string("tok"), NOWHERE);
        p.last_refresh_frame = 5;
        p.num_players = 2;
        if (c.pool) p.pool = pool_of(10, {});
        if (c.failing) back_off(p.pending_pool.retry);
        std::optional<size_t> hl;
        Ui ui;
        draw_betting_panel(ui, p, 6, std::vector<std::string>{"Ann"}, hl);
        const TextRun* ann = find_text(ui.dl, "Ann");
        ASSERT_NE(ann, nullptr);
        EXPECT_EQ(ann->y, BET_ROWS_TOP + 24.0f);
        const TextRun* pool = testing_ui::find_text_holding(ui.dl, "Pool  ");
        ASSERT_NE(pool, nullptr);
        EXPECT_EQ(pool->y, 100.0f);
        EXPECT_NE(find_text(ui.dl, "Amount"), nullptr);
        EXPECT_EQ(find_text(ui.dl, "Amount")->y, BET_ROWS_TOP + 86.0f + 10.0f + 14.0f);
        const TextRun* notice = testing_ui::find_text_holding(ui.dl, "Service not answering");
        ASSERT_EQ(notice != nullptr, c.failing);
        if (!notice) continue;
        EXPECT_TRUE(notice->text.ends_with("-- retrying in 1 s")) << notice->text;
        // Its ink, from the top of its tallest glyph to its lowest descender.
        const TextDimensions d = measure_text(ui, notice->text, notice->size);
        const float top = notice->y - d.offset_y;
        const float bottom = top + d.height;
        const TextDimensions pool_d = measure_text(ui, pool->text, pool->size);
        EXPECT_GT(top, pool->y - pool_d.offset_y + pool_d.height) << "over the pool line";
        const TextRun* heading = find_text(ui.dl, "BET ON WINNER");
        ASSERT_NE(heading, nullptr);
        EXPECT_GT(top, heading->y) << "over the heading";
        EXPECT_LT(bottom, BET_ROWS_TOP) << "over the rows";
        EXPECT_LE(testing_ui::text_extent(ui, *notice).right, X0 + 296.0f);
    }
}

TEST(BetPanel, BetCards) {
    std::optional<size_t> hl;
    BettingPanelState p = new_betting_panel("m1", std::nullopt, NOWHERE);
    p.last_refresh_frame = 5;
    p.pool = pool_of(0, {slot(2, 10, 3.0)});
    ActiveBet lost{0, 50, std::nullopt, "lost"};
    ActiveBet won{1, 60, 120, "won"};
    ActiveBet odds{2, 70, std::nullopt, "active"};
    ActiveBet pending{3, 80, std::nullopt, "open"};
    p.bets = {lost, won, odds, pending};
    Ui ui;
    draw_betting_panel(ui, p, 6, std::vector<std::string>{"Ann"}, hl);
    const float top = BET_ROWS_TOP + 40.0f;
    const struct {
        const char* text;
        float y;
    } want[] = {{"Ann", top + 17}, {"50 cr staked", top + 34}, {"LOST", top + 17}, {"P2", top + 49 + 17},
                {"WON", top + 49 + 17}, {"3.0x", top + 98 + 17}, {"pending", top + 147 + 17}, {"80 cr staked", top + 147 + 34}};
    for (const auto& w : want) {
        const TextRun* t = find_text(ui.dl, w.text);
        ASSERT_NE(t, nullptr) << w.text;
        EXPECT_EQ(t->y, w.y) << w.text;
    }
    EXPECT_EQ(find_text(ui.dl, "LOST")->color, to_color8(rgb8(210, 90, 90)));
}

TEST(BetPanelRequests, SignedInRefreshSendsBalanceBetsAndPoolWithTheToken) {
    WebTestServer service;
    service.reply("GET /api/users/me", 200, R"({"balance": 1234567})");
    service.reply("GET /api/bets?matchId=m1", 200, R"({"bets": [{"playerSlot": 1, "amount": 25, "status": "won", "payout": 40}]})");
    service.reply("GET /api/pool/m1", 200, R"({"totalPool": 1000, "slots": [{"slot": 1, "totalStaked": 400, "betCount": 2, "impliedOdds": 2.5}]})");
    BettingPanelState p = new_betting_panel("m1", std::string("tok-1"), service.api());
    p.num_players = 2;
    std::optional<size_t> hl;
    Ui ui;
    ASSERT_TRUE(frames_until(ui, p, 1, hl, [&] { return p.balance && p.pool && !p.bets.empty(); }));
    EXPECT_EQ(*p.balance, 1234567);
    EXPECT_EQ(p.pool->total_pool, 1000);
    EXPECT_EQ(p.bets[0].payout, 40);
    ASSERT_TRUE(service.wait_for_requests(3));
    for (const auto& r : service.requests()) {
        SCOPED_TRACE(r.request_line);
        const bool pool = r.request_line.starts_with("GET /api/pool/");
        EXPECT_EQ(r.header("Authorization"), pool ? std::nullopt : std::optional<std::string>("Bearer tok-1"));
    }
    hover(ui, 0.0f, 0.0f);
    draw_betting_panel(ui, p, 2, {}, hl);
    EXPECT_NE(find_text(ui.dl, "1,234,567 cr"), nullptr);
    EXPECT_NE(find_text(ui.dl, "2.5x"), nullptr);  // seat 1's row
    EXPECT_NE(find_text(ui.dl, "WON"), nullptr);   // the bet's card
}

TEST(BetPanelRequests, SignedOutAsksOnlyForThePool) {
    WebTestServer service;
    service.reply("GET /api/pool/m1", 200, R"({"totalPool": 7})");
    BettingPanelState p = new_betting_panel("m1", std::nullopt, service.api());
    p.num_players = 2;
    std::optional<size_t> hl;
    Ui ui;
    ASSERT_TRUE(frames_until(ui, p, 1, hl, [&] { return p.pool.has_value(); }));
    fetch_bets(p);
    fetch_balance(p);
    place_bet(p, 0, 100);
    EXPECT_FALSE(p.pending_bets.busy() || p.pending_balance.busy() || p.pending_place);
    ASSERT_EQ(service.requests().size(), 1u);
    EXPECT_EQ(service.requests()[0].request_line, "GET /api/pool/m1 HTTP/1.1");
    EXPECT_FALSE(service.requests()[0].header("Authorization").has_value());
}

// Each refresh's answer is awaited before the frames go on: frames drawn this fast would
// otherwise refresh while the pool is still in flight, which only asks for it once more later.
TEST(BetPanelRequests, RefreshesAtFrameOneThenEvery180Frames) {
    WebTestServer service;
    service.reply("GET /api/pool/m1", 200, R"({"totalPool": 7})");
    BettingPanelState p = new_betting_panel("m1", std::nullopt, service.api());
    std::optional<size_t> hl;
    Ui ui;
    for (uint32_t frame = 1; frame <= 361; ++frame) {
        hover(ui, 0.0f, 0.0f);
        draw_betting_panel(ui, p, frame, {}, hl);
        if (p.pending_pool.busy()) {
            // Frame 1 again would refresh again: the wait draws frame 2 instead.
            ASSERT_TRUE(frames_until(ui, p, std::max(frame, 2u), hl, [&] { return !p.pending_pool.busy(); })) << frame;
        }
    }
    ASSERT_TRUE(service.wait_for_requests(3));  // frames 1, 181 and 361
    EXPECT_EQ(p.last_refresh_frame, 361u);
    EXPECT_EQ(service.requests().size(), 3u);
}

// {"key":[first,e,e,...]}: as many copies of `e` as the answer cap leaves room for after `first`
// and `last`, then `last`.
std::string answer_at_cap(const std::string& key, const std::string& first, const std::string& e,
                          const std::string& last) {
    std::string out = "{\"" + key + "\":[" + first;
    while (out.size() + e.size() + last.size() + 8 < MAX_ANSWER_BYTES) out += "," + e;
    return out + "," + last + "]}";
}

// Waits (until stuck) for the bets and pool requests on their way, then takes their answers.
void take_answers_when_in(BettingPanelState& p) {
    if (p.pending_bets.in_flight) {
        EXPECT_TRUE(p.pending_bets.in_flight->answered_within(test::STUCK_AFTER));
    }
    if (p.pending_pool.in_flight) {
        EXPECT_TRUE(p.pending_pool.in_flight->answered_within(test::STUCK_AFTER));
    }
    collect_panel_answers(p);
}

size_t texts_ending_with(const DrawList& dl, std::string_view end) {
    size_t n = 0;
    for (const TextRun& t : dl.texts) n += t.text.ends_with(end) ? 1 : 0;
    return n;
}

// About 140,000 bets fill the 4 MiB cap: the panel keeps the first MAX_KEPT_BETS, cuts their texts
// when it reads them, and lays out only the cards the window shows.
TEST(BetPanelRequests, AHugeBetsAnswerIsKeptCappedAndOnlyItsVisibleCardsAreDrawn) {
    WebTestServer service;
    const std::string long_status(100'000, 's');
    service.reply("GET /api/bets?matchId=m1", 200,
                  answer_at_cap("bets", R"({"playerSlot":1,"amount":7,"status":")" + long_status + R"("})",
                                R"({"playerSlot":0,"amount":100})", R"({"playerSlot":2,"amount":5})"));
    BettingPanelState p = new_betting_panel("m1", std::string("tok"), service.api());
    p.num_players = 2;
    p.last_refresh_frame = 2;
    fetch_bets(p);
    take_answers_when_in(p);
    ASSERT_EQ(p.bets.size(), MAX_KEPT_BETS);
    EXPECT_EQ(p.bets[0].amount, 7);
    EXPECT_EQ(p.bets[0].status.size(), MAX_SERVICE_TEXT_CHARS);
    EXPECT_TRUE(long_status.starts_with(p.bets[0].status));
    EXPECT_EQ(p.bets.back().amount, 100);  // the last one, at the far end, is not among them

    Ui ui;
    std::optional<size_t> hl;
    draw_betting_panel(ui, p, 3, {}, hl);
    // Two seats: the cards start at 374, 49 apart; the ninth starts at 766, the tenth would
    // start below the 800 px window.
    EXPECT_EQ(texts_ending_with(ui.dl, " cr staked"), 9u);
    EXPECT_NE(find_text(ui.dl, "7 cr staked"), nullptr);
    EXPECT_LT(ui.dl.texts.size() + ui.dl.shapes.size(), 1000u);  // millions when every row is laid out
}

// About 100,000 pool slots fill the cap, all of seats no match has, and then seat 1 twice: the
// panel keeps seat 1's first slot and finds it for the row and the cards.
TEST(BetPanelRequests, AHugePoolAnswerKeepsTheFirstSlotOfEachSeat) {
    WebTestServer service;
    std::string answer = R"({"totalPool":1000,"slots":[)";
    const std::string tail = R"({"slot":1,"totalStaked":400,"betCount":2,"impliedOdds":2.5},)"
                             R"({"slot":1,"totalStaked":9,"betCount":1,"impliedOdds":9.0}]})";
    for (size_t seat = 1000; answer.size() + tail.size() + 64 < MAX_ANSWER_BYTES; ++seat) {
        answer += R"({"slot":)" + std::to_string(seat) + R"(,"totalStaked":1,"betCount":1},)";
    }
    service.reply("GET /api/pool/m1", 200, answer + tail);
    BettingPanelState p = new_betting_panel("m1", std::nullopt, service.api());
    p.num_players = 2;
    p.last_refresh_frame = 2;
    ActiveBet bet;
    bet.player_slot = 1;
    bet.amount = 10;
    p.bets = {bet, bet, bet};
    fetch_pool(p);
    take_answers_when_in(p);
    ASSERT_TRUE(p.pool.has_value());
    EXPECT_EQ(p.pool->slots.size(), 1u);
    EXPECT_EQ(p.pool->total_pool, 1000);

    Ui ui;
    std::optional<size_t> hl;
    draw_betting_panel(ui, p, 3, {}, hl);
    EXPECT_EQ(texts_ending_with(ui.dl, "2.5x"), 4u);  // seat 1's row and its three cards
    EXPECT_EQ(texts_ending_with(ui.dl, "9.0x"), 0u);
    EXPECT_NE(find_text(ui.dl, "400 cr"), nullptr);
}

// A panel that has asked `service` for the pool: the first answer (111) waits for
// release("first"), every later one (222) comes at once.
BettingPanelState panel_with_pool_held(WebTestServer& service) {
    service.route("GET /api/pool/m1", nlohmann::json::array({
                                          {{"hold", "first"}, {"body", R"({"totalPool": 111})"}},
                                          {{"body", R"({"totalPool": 222})"}},
                                      }));
    BettingPanelState p = new_betting_panel("m1", std::nullopt, service.api());
    fetch_pool(p);
    return p;
}

// A slow service: the refresh that comes while the pool is in flight waits for it, and however
// many times it is asked for meanwhile, one request follows.
TEST(BetPanelRequests, AskingWhileInFlightAsksOnceMoreAfterIt) {
    WebTestServer service;
    BettingPanelState p = panel_with_pool_held(service);
    ASSERT_TRUE(service.wait_for_requests(1));
    for (int i = 0; i < 5; ++i) fetch_pool(p);
    EXPECT_TRUE(p.pending_pool.again);
    service.release("first");
    std::optional<size_t> hl;
    Ui ui;
    ASSERT_TRUE(frames_until(ui, p, 2, hl, [&] { return p.pool && p.pool->total_pool == 222; }));
    EXPECT_FALSE(p.pending_pool.busy());
    const std::vector<RecordedRequest>& log = service.requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].in_flight, 1u);  // the second started once the first was answered
}

// The amount box keeps what was typed, however many characters a frame brings; what is no
// whole number of chips (a fraction, a tenth digit, nothing above 0) gets its word beside the box,
// and the button then sends nothing. What goes out is the amount that was typed.
TEST(BetPanelRequests, TheAmountBoxSendsWhatWasTypedOrNothingWithAWord) {
    WebTestServer service;
    service.reply("POST /api/bets", 200, R"({"newBalance": 900})");
    service.reply("GET /api/bets?matchId=m1", 200, R"({"bets": []})");
    service.reply("GET /api/pool/m1", 200, R"({"totalPool": 100})");
    const struct {
        const char* name;
        std::vector<std::u32string> frames;  // the characters each frame brings
        std::string box;
        std::string word;  // beside the box; empty: the bet goes
    } cases[] = {
        {"a fraction, a character a frame", {U"0", U".", U"5"}, "0.5", "whole chips only"},
        {"a fraction in one frame", {U"0.5"}, "0.5", "whole chips only"},
        {"a comma", {U"1,000"}, "1,000", "whole chips only"},
        {"a tenth digit", {U"123456789", U"0"}, "1234567890", "at most 9 digits"},
        {"nothing above 0", {U"0"}, "0", "at least 1 chip"},
        {"two digits in one frame", {U"12"}, "12", ""},
        {"nine digits", {U"99999", U"9999"}, "999999999", ""},
    };
    std::optional<size_t> hl;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BettingPanelState p = new_betting_panel("m1", std::string("tok"), service.api());
        p.last_refresh_frame = 1;
        p.num_players = 1;
        p.selected = 0;
        p.amount_text.clear();
        const float yb = BET_ROWS_TOP + 43.0f + 10.0f + 20.0f;
        Ui ui;
        click(ui, L + 5.0f, yb + 5.0f);
        draw_betting_panel(ui, p, 2, {}, hl);
        ASSERT_TRUE(p.amount_focused);
        for (const std::u32string& typed : c.frames) {
            hover(ui, 0.0f, 0.0f);
            ui.input.chars_typed = typed;
            draw_betting_panel(ui, p, 2, {}, hl);
        }
        EXPECT_EQ(p.amount_text, c.box);
        EXPECT_NE(find_text(ui.dl, c.box), nullptr);
        if (!c.word.empty()) {
            const TextRun* word = find_text(ui.dl, c.word);
            ASSERT_NE(word, nullptr);
            EXPECT_EQ(word->color, to_color8(rgb8(220, 90, 90)));
            EXPECT_LE(testing_ui::text_extent(ui, *word).right, X0 + 296.0f);
        }
        click(ui, L + 100.0f, yb + 44.0f + 18.0f);  // Place Bet
        draw_betting_panel(ui, p, 2, {}, hl);
        if (!c.word.empty()) {
            EXPECT_FALSE(p.pending_place.has_value());
            EXPECT_EQ(p.status, "Enter a valid amount: " + c.word);
            EXPECT_TRUE(p.status_is_error);
            continue;
        }
        ASSERT_TRUE(p.pending_place.has_value());
        ASSERT_TRUE(frames_until(ui, p, 2, hl, [&] { return p.status == "Bet placed!"; }));
        std::vector<std::string> bets_sent;  // the refreshes after a bet are no concern here
        for (const RecordedRequest& r : service.take_requests()) {
            if (r.request_line == "POST /api/bets HTTP/1.1") bets_sent.push_back(r.body);
        }
        EXPECT_EQ(bets_sent, std::vector<std::string>{R"({"amount":)" + c.box + R"(,"matchId":"m1","playerSlot":0})"});
    }
    // Only the bets that were typed right went out.
    for (const RecordedRequest& r : service.take_requests()) EXPECT_NE(r.request_line, "POST /api/bets HTTP/1.1");
}

TEST(BetPanelRequests, PlacingABetSendsItsBodyThenRefreshes) {
    WebTestServer service;
    service.reply("POST /api/bets", 200, R"({"newBalance": 900})");
    service.reply("GET /api/bets?matchId=m1", 200, R"({"bets": []})");
    service.reply("GET /api/pool/m1", 200, R"({"totalPool": 100})");
    BettingPanelState p = new_betting_panel("m1", std::string("tok-2"), service.api());
    p.last_refresh_frame = 1;
    p.num_players = 3;
    p.selected = 2;
    p.amount_text = "250";
    std::optional<size_t> hl;
    Ui ui;
    const float yp = BET_ROWS_TOP + 43.0f * 3 + 10.0f + 20.0f + 44.0f;
    click(ui, L + 100.0f, yp + 18.0f);
    const uint32_t frame = 2;
    draw_betting_panel(ui, p, frame, {}, hl);
    EXPECT_EQ(p.status, "Placing bet...");
    ASSERT_TRUE(p.pending_place.has_value());
    hover(ui, 0.0f, 0.0f);
    draw_betting_panel(ui, p, frame, {}, hl);
    if (p.pending_place) {
        EXPECT_NE(find_text(ui.dl, "Placing..."), nullptr);
    }
    ASSERT_TRUE(frames_until(ui, p, frame, hl, [&] { return p.status == "Bet placed!"; }));
    EXPECT_EQ(p.balance, 900);
    EXPECT_FALSE(p.selected.has_value());
    EXPECT_FALSE(p.status_is_error);
    ASSERT_TRUE(service.wait_for_requests(3));  // the bet, then bets and pool at once
    const auto& log = service.requests();
    EXPECT_EQ(log[0].request_line, "POST /api/bets HTTP/1.1");
    EXPECT_EQ(log[0].body, R"({"amount":250,"matchId":"m1","playerSlot":2})");
    EXPECT_EQ(log[0].header("Authorization"), "Bearer tok-2");
    EXPECT_EQ(log[0].header("Content-Type"), "application/json");
}

// The service's reason shows whether it came in an answer of 200 or with a refusal (status 400 and
// its error body).
TEST(BetPanelRequests, AClosedBetShowsTheServiceErrorAndKeepsTheSelection) {
    const struct { int status; const char* body; const char* shown; } cases[] = {
        {200, R"({"error": "closed", "newBalance": 5})", "closed"},
        {400, R"({"error": "Insufficient balance"})", "HTTP status 400: Insufficient balance"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        WebTestServer service;
        service.reply("POST /api/bets", c.status, c.body);
        BettingPanelState p = new_betting_panel("m1", std::string("tok"), service.api());
        p.last_refresh_frame = 1;
        p.num_players = 2;
        p.selected = 1;
        place_bet(p, 1, 100);
        std::optional<size_t> hl;
        Ui ui;
        const uint32_t frame = 2;
        ASSERT_TRUE(frames_until(ui, p, frame, hl,
                                 [&] { return !p.pending_place.has_value() || service.requests().size() > 1; }));
        EXPECT_EQ(p.status, c.shown);
        EXPECT_TRUE(p.status_is_error);
        EXPECT_EQ(p.selected, 1u);
        EXPECT_EQ(p.amount_text, "100");
        EXPECT_FALSE(p.balance.has_value());
        hover(ui, 0.0f, 0.0f);
        draw_betting_panel(ui, p, frame, {}, hl);
        const TextRun* status = find_text(ui.dl, c.shown);
        ASSERT_NE(status, nullptr);
        EXPECT_EQ(status->color, to_color8(rgb8(220, 90, 90)));
        EXPECT_NE(find_text(ui.dl, "Place Bet"), nullptr);  // ready to press again
        // A second of frames without a press: the refused bet goes no second time.
        for (int i = 0; i < 60; ++i) {
            hover(ui, 0.0f, 0.0f);
            draw_betting_panel(ui, p, frame, {}, hl);
            web_test::settle_answer(p.pending_place);
        }
        EXPECT_EQ(service.requests().size(), 1u) << "a refused bet was placed again without the player pressing";
    }
}

// The request lines the server logged, in order, without " HTTP/1.1".
std::vector<std::string> lines_of(const std::vector<RecordedRequest>& log) {
    std::vector<std::string> out;
    for (const RecordedRequest& r : log) out.push_back(r.request_line.substr(0, r.request_line.rfind(' ')));
    return out;
}

// Frames until nothing of the panel is on its way; false once it is stuck.
bool frames_until_idle(Ui& ui, BettingPanelState& p, std::optional<size_t>& hl) {
    return frames_until(ui, p, 2, hl, [&] {
        return !p.pending_place && !p.pending_balance.busy() && !p.pending_bets.busy() && !p.pending_pool.busy();
    });
}

// Every way a bet's answer can go, against the real service: what the panel says, whether Place
// Bet is ready again (with the seat still chosen) and what the service was asked after the bet.
// An answer of success is a placed bet whatever its body; only a refusal is a failure.
TEST(BetPanelRequests, EachAnswerToABetIsShownForWhatItTells) {
    const std::string placed_reads[] = {"GET /api/bets?matchId=m1", "GET /api/pool/m1"};
    const std::string unknown_balance_reads[] = {"GET /api/bets?matchId=m1", "GET /api/pool/m1", "GET /api/users/me"};
    const struct {
        const char* name;
        nlohmann::json answer;
        const char* status;  // its start
        bool error;
        std::optional<int64_t> balance;
        const char* button;
        std::vector<std::string> asked_after;  // sorted
    } cases[] = {
        {"whole balance with a point", {{"body", R"({"newBalance": 4900.0})"}}, "Bet placed!", false, 4900,
         "Select a player", {placed_reads[0], placed_reads[1]}},
        {"whole balance with an exponent", {{"body", R"({"newBalance": 4.9e3})"}}, "Bet placed!", false, 4900,
         "Select a player", {placed_reads[0], placed_reads[1]}},
        {"no balance", {{"body", R"({"ok": true})"}}, "Bet placed! Balance unknown: no newBalance in the answer", false, std::nullopt,
         "Select a player", {unknown_balance_reads[0], unknown_balance_reads[1], unknown_balance_reads[2]}},
        {"fraction", {{"body", R"({"newBalance": 4900.5})"}},
         "Bet placed! Balance unknown: newBalance 4900.5 is not a whole number", false, std::nullopt,
         "Select a player", {unknown_balance_reads[0], unknown_balance_reads[1], unknown_balance_reads[2]}},
        {"beyond 64 bits", {{"body", R"({"newBalance": 18446744073709551617})"}},
         "Bet placed! Balance unknown: newBalance", false, std::nullopt, "Select a player",
         {unknown_balance_reads[0], unknown_balance_reads[1], unknown_balance_reads[2]}},
        {"cut short after the status", web_test::cut_short(R"({"newBalance": 49)"),
         "Bet placed! Balance unknown: Read error: ", false, std::nullopt, "Select a player",
         {unknown_balance_reads[0], unknown_balance_reads[1], unknown_balance_reads[2]}},
        {"not JSON", {{"body", "OK"}}, "Bet placed! Balance unknown: Parse error: ", false, std::nullopt,
         "Select a player", {unknown_balance_reads[0], unknown_balance_reads[1], unknown_balance_reads[2]}},
        {"refused in a 200", {{"body", R"({"error": "closed", "newBalance": 5})"}}, "closed", true, 7, "Place Bet",
         {}},
        {"refused with 400", {{"status", 400}, {"body", R"({"error": "Insufficient balance"})"}},
         "HTTP status 400: Insufficient balance", true, 7, "Place Bet", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WebTestServer service;
        service.route("POST /api/bets", nlohmann::json::array({c.answer}));
        service.reply("GET /api/users/me", 200, R"({"balance": 4800})");
        service.reply("GET /api/bets?matchId=m1", 200, R"({"bets": [{"amount": 100, "playerSlot": 1}]})");
        service.reply("GET /api/pool/m1", 200, R"({"totalPool": 100})");
        BettingPanelState p = new_betting_panel("m1", std::string("tok"), service.api());
        p.last_refresh_frame = 1;
        p.num_players = 2;
        p.selected = 1;
        p.balance = 7;
        place_bet(p, 1, 100);
        std::optional<size_t> hl;
        Ui ui;
        std::optional<int64_t> balance_when_answered;
        ASSERT_TRUE(frames_until(ui, p, 2, hl, [&] {
            balance_when_answered = p.balance;
            return !p.pending_place;
        }));
        EXPECT_TRUE(p.status.starts_with(c.status)) << p.status;
        EXPECT_EQ(p.status_is_error, c.error);
        EXPECT_EQ(balance_when_answered, c.balance);
        ASSERT_TRUE(frames_until_idle(ui, p, hl));
        hover(ui, 0.0f, 0.0f);
        draw_betting_panel(ui, p, 2, {}, hl);
        EXPECT_NE(find_text(ui.dl, c.button), nullptr) << c.button;
        EXPECT_EQ(p.selected.has_value(), std::string_view(c.button) == "Place Bet");
        std::vector<std::string> asked = lines_of(service.requests());
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked[0], "POST /api/bets");
        asked.erase(asked.begin());
        std::sort(asked.begin(), asked.end());
        EXPECT_EQ(asked, c.asked_after);
        if (!c.error && !c.balance) {
            EXPECT_EQ(p.balance, 4800);  // asked again
        }
    }
}

// A bet whose connection is lost after it was sent may stand. The panel says so, asks for the
// bets, and Place Bet waits (a press sends nothing) until they are in and show the bet; a bet
// that never left (refused connection) is only a failure.
TEST(BetPanelRequests, ABetWithoutAnswerWaitsForTheBetsBeforeAnother) {
    WebTestServer service;
    service.route("POST /api/bets", nlohmann::json::array({{{"drop", true}}}));
    service.route("GET /api/bets?matchId=m1",
                  nlohmann::json::array({{{"hold", "bets"}, {"body", R"({"bets": [{"amount": 100, "playerSlot": 1}]})"}}}));
    service.reply("GET /api/users/me", 200, R"({"balance": 4900})");
    BettingPanelState p = new_betting_panel("m1", std::string("tok"), service.api());
    p.last_refresh_frame = 1;
    p.num_players = 2;
    p.selected = 1;
    place_bet(p, 1, 100);
    std::optional<size_t> hl;
    Ui ui;
    ASSERT_TRUE(frames_until(ui, p, 2, hl, [&] { return !p.pending_place; }));
    EXPECT_TRUE(p.status.starts_with("Bet outcome unknown: checking your bets (")) << p.status;
    EXPECT_TRUE(p.status_is_error);
    ASSERT_TRUE(service.wait_for_requests(3));  // the bet, then bets (held) and balance
    // Pressed while the bets are held: nothing goes.
    for (int i = 0; i < 3; ++i) {
        hover(ui, 0.0f, 0.0f);
        draw_betting_panel(ui, p, 2, {}, hl);
        const TextRun* label = find_text(ui.dl, "Checking bets...");
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->color, to_color8(rgb8(70, 78, 100)));  // off
        EXPECT_EQ(find_text(ui.dl, "Place Bet"), nullptr);
        click(ui, label->x + 2.0f, label->y - 6.0f);
        draw_betting_panel(ui, p, 2, {}, hl);
        EXPECT_FALSE(p.pending_place.has_value());
    }
    std::vector<std::string> asked = lines_of(service.requests());
    std::sort(asked.begin() + 1, asked.end());
    EXPECT_EQ(asked, (std::vector<std::string>{"POST /api/bets", "GET /api/bets?matchId=m1", "GET /api/users/me"}));
    service.release("bets");
    ASSERT_TRUE(frames_until(ui, p, 2, hl, [&] { return !p.bets.empty(); }));
    EXPECT_TRUE(p.status.starts_with("Bet outcome unknown: see your bets (")) << p.status;
    hover(ui, 0.0f, 0.0f);
    draw_betting_panel(ui, p, 2, {}, hl);
    EXPECT_NE(find_text(ui.dl, "Place Bet"), nullptr);  // ready again, the seat still chosen
    EXPECT_EQ(p.selected, 1u);
    EXPECT_EQ(service.requests().size(), 3u);

    // Refused before anything was sent: a failure, and Place Bet is ready at once.
    BettingPanelState refused = new_betting_panel("m1", std::string("tok"), NOWHERE);
    refused.last_refresh_frame = 1;
    refused.num_players = 2;
    refused.selected = 1;
    place_bet(refused, 1, 100);
    ASSERT_TRUE(frames_until(ui, refused, 2, hl, [&] { return !refused.pending_place; }));
    EXPECT_TRUE(refused.status_is_error);
    EXPECT_FALSE(refused.status.starts_with("Bet outcome unknown")) << refused.status;
    EXPECT_FALSE(refused.checking_bets);
    hover(ui, 0.0f, 0.0f);
    draw_betting_panel(ui, refused, 2, {}, hl);
    EXPECT_NE(find_text(ui.dl, "Place Bet"), nullptr);
}

// A read answered with something the panel cannot read says so, not that the service is silent;
// a silent one still says that. Both wait their back-off.
TEST(BetPanelRequests, AnUnreadableAnswerIsNoSilentService) {
    const struct {
        const char* name;
        nlohmann::json balance_answer;
        const char* shown;  // its start
    } cases[] = {
        {"beyond a double", {{"body", R"({"balance": 1e999})"}}, "Parse error -- retrying in "},
        {"beyond 64 bits", {{"body", R"({"balance": 9223372036854775808})"}}, "Parse error -- retrying in "},
        {"not a number", {{"body", R"({"balance": "NaN"})"}}, "Parse error -- retrying in "},
        {"cut short", web_test::cut_short(R"({"balance": 4)"), "Read error -- retrying in "},
        {"service down", {{"status", 503}}, "Service not answering -- retrying in "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WebTestServer service;
        service.route("GET /api/users/me", nlohmann::json::array({c.balance_answer}));
        BettingPanelState p = new_betting_panel("m1", std::string("tok"), service.api());
        p.last_refresh_frame = 1;
        fetch_balance(p);
        std::optional<size_t> hl;
        Ui ui;
        ASSERT_TRUE(frames_until(ui, p, 2, hl, [&] { return !p.pending_balance.busy(); }));
        EXPECT_FALSE(p.balance.has_value());
        const auto shown = std::find_if(ui.dl.texts.begin(), ui.dl.texts.end(),
                                        [&](const TextRun& t) { return t.text.starts_with(c.shown); });
        ASSERT_NE(shown, ui.dl.texts.end());
        EXPECT_NE(panel_backoff(p), nullptr);
        const std::optional<std::string> trouble = panel_trouble(p);
        ASSERT_TRUE(trouble.has_value());
        if (std::string_view(c.shown) != "Service not answering -- retrying in ") {
            EXPECT_NE(trouble->find("s: "), std::string::npos) << *trouble;  // and why
        }
    }
}

// A bet list that could not be read is unknown, never "No bets placed yet"; one read empty is.
TEST(BetPanelRequests, BetsThatCouldNotBeReadAreUnknownNotNone) {
    const struct {
        const char* name;
        nlohmann::json answer;
        const char* shown;
    } cases[] = {
        {"service down", {{"status", 503}}, "Your bets are unknown"},
        {"cut short", web_test::cut_short(R"({"bets": [)"), "Your bets are unknown"},
        {"seat below 0", {{"body", R"({"bets": [{"amount": 5, "playerSlot": -1}]})"}}, "Your bets are unknown"},
        {"none", {{"body", R"({"bets": []})"}}, "No bets placed yet"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WebTestServer service;
        service.route("GET /api/bets?matchId=m1", nlohmann::json::array({c.answer}));
        BettingPanelState p = new_betting_panel("m1", std::string("tok"), service.api());
        p.last_refresh_frame = 1;
        fetch_bets(p);
        std::optional<size_t> hl;
        Ui ui;
        ASSERT_TRUE(frames_until(ui, p, 2, hl, [&] { return !p.pending_bets.busy(); }));
        hover(ui, 0.0f, 0.0f);
        draw_betting_panel(ui, p, 2, {}, hl);
        EXPECT_NE(find_text(ui.dl, c.shown), nullptr);
        EXPECT_EQ(lines_of(service.requests()), std::vector<std::string>{"GET /api/bets?matchId=m1"});
    }
}

// The pool asked for before a new match began answers for the old match: it never shows.
TEST(BetPanelRequests, AnAnswerForAnEarlierMatchIsDiscarded) {
    WebTestServer service;
    BettingPanelState p = panel_with_pool_held(service);
    ASSERT_TRUE(service.wait_for_requests(1));  // the first is held by the service
    reset_for_new_match(p);                      // asks for the new match's pool once it can
    std::optional<size_t> hl;
    Ui ui;
    // Polled all along: the held answer, once released, is taken and thrown away.
    service.release("first");
    ASSERT_TRUE(frames_until(ui, p, 2, hl, [&] { return p.pool.has_value(); }));  // no refresh of its own
    EXPECT_EQ(p.pool->total_pool, 222);
    EXPECT_EQ(service.requests().size(), 2u);
}

// The service holds a balance and a bet list asked for before a bet, and a read of the account
// that is not the panel's (another screen's bet list): the bet reaches it while all three are
// held, never waiting for a read (the panel's own it cancels, the other it cannot); the panel's
// late answers never show what was there before the bet, and both are asked for again behind it.
TEST(BetPanelRequests, ABetOvertakesHeldReadsWhoseLateAnswersAreNeverShown) {
    WebTestServer service;
    service.route("GET /api/users/me", nlohmann::json::array({{{"hold", "reads"}, {"body", R"({"balance": 5000})"}},
                                                              {{"body", R"({"balance": 4900})"}}}));
    service.route("GET /api/bets?matchId=m1",
                  nlohmann::json::array({{{"hold", "reads"}, {"body", R"({"bets": [{"amount": 7, "playerSlot": 0}]})"}},
                                         {{"body", R"({"bets": [{"amount": 7, "playerSlot": 0}, {"amount": 100, "playerSlot": 1}]})"}}}));
    service.reply("POST /api/bets", 200, R"({"newBalance": 4900})");
    service.reply("GET /api/pool/m1", 200, R"({"totalPool": 100})");
    BettingPanelState p = new_betting_panel("m1", std::string("tok"), service.api());
    p.last_refresh_frame = 1;
    p.num_players = 2;
    p.selected = 1;
    service.route("GET /api/bets?matchId=m0", nlohmann::json::array({{{"hold", "other read"}, {"body", "{}"}}}));
    const HttpRequest other = service.api_request(HttpMethod::Get, "/bets?matchId=m0");
    RequestAnswer<std::string> other_read =
        start_request<std::string>([other] { return fetch_text(other); }, RequestRoute::read_on(account_lane()));
    fetch_balance(p);
    fetch_bets(p);
    ASSERT_TRUE(service.wait_for_requests(3));  // all three reads held
    place_bet(p, 1, 100);
    ASSERT_TRUE(service.wait_for_requests(4));
    EXPECT_EQ(service.requests()[3].request_line, "POST /api/bets HTTP/1.1");
    EXPECT_FALSE(other_read.answered_within(std::chrono::milliseconds(0)))
        << "the bet waited for a read the service held, until the read's own time-out ended it";
    service.release("other read");
    service.release("reads");
    std::optional<size_t> hl;
    Ui ui;
    // Each held read answers with what was there before the bet: a balance of 5000, one bet of 7.
    bool stale_balance = false;
    bool stale_bets = false;
    ASSERT_TRUE(frames_until(ui, p, 2, hl, [&] {
        stale_balance = stale_balance || p.balance == 5000;
        stale_bets = stale_bets || p.bets.size() == 1;
        return p.status == "Bet placed!" && !p.pending_balance.busy() && !p.pending_bets.busy() &&
               !p.pending_pool.busy() && p.bets.size() == 2;
    }));
    EXPECT_FALSE(stale_balance) << "the balance read before the bet was shown after it";
    EXPECT_FALSE(stale_bets) << "the bet list read before the bet was shown after it";
    EXPECT_EQ(p.balance, 4900);
    ASSERT_EQ(p.bets.size(), 2u);
    EXPECT_EQ(p.bets[1].amount, 100);
}

// Balance, bets and pool all answered with 503: each kind waits its back-off before it is asked
// again (one a refresh, every 180 frames, without it), the panel says so, and a bet the player
// places still goes at once.
TEST(BetPanelRequests, FailingReadsWaitTheirBackOff) {
    WebTestServer service;
    for (const char* key : {"GET /api/users/me", "GET /api/bets?matchId=m1", "GET /api/pool/m1"})
        service.reply(key, 503, "");
    service.reply("POST /api/bets", 200, R"({"newBalance": 4900})");
    seed_ui_rng(5);
    BettingPanelState p = new_betting_panel("m1", std::string("tok"), service.api());
    p.num_players = 2;
    p.selected = 0;
    std::optional<size_t> hl;
    Ui ui;
    ui.frame_time = 1.0f / 60.0f;
    // 60 s of frames; each frame's answers are in before the next one.
    for (uint32_t frame = 1; frame <= 3600; ++frame) {
        hover(ui, 0.0f, 0.0f);
        draw_betting_panel(ui, p, frame, {}, hl);
        web_test::settle_answers(p.pending_balance.in_flight, p.pending_bets.in_flight, p.pending_pool.in_flight);
    }
    size_t per_kind[3] = {0, 0, 0};
    for (const auto& r : service.take_requests()) {
        if (r.request_line.starts_with("GET /api/users/me")) per_kind[0] += 1;
        if (r.request_line.starts_with("GET /api/bets")) per_kind[1] += 1;
        if (r.request_line.starts_with("GET /api/pool")) per_kind[2] += 1;
    }
    for (const size_t n : per_kind) {
        EXPECT_GE(n, 5u);
        EXPECT_LE(n, 9u) << "requests of one kind in 60 s: a failed read went before its back-off";  // 21 without
    }
    ASSERT_NE(panel_backoff(p), nullptr);
    EXPECT_TRUE(std::any_of(ui.dl.texts.begin(), ui.dl.texts.end(), [](const auto& t) {
        return t.text.starts_with("Service not answering -- retrying in ");
    }));
    const size_t before = service.requests().size();
    place_bet(p, 0, 100);
    ASSERT_TRUE(service.wait_for_requests(before + 1));
    EXPECT_EQ(service.requests()[before].request_line, "POST /api/bets HTTP/1.1");
}

// Leaving the visit cancels its reads at once (the service still holds them) but not a bet being
// placed. The bet waits its turn behind an earlier write of the account that the service holds,
// so when the visit ends it has not reached the service yet: it must still go once that write
// is answered, and the held read's thread ends with the visit, long before its own time-out.
TEST(BetPanelRequests, LeavingCancelsTheReadsButABetBeingPlacedStillGoes) {
    WebTestServer service;
    service.route("GET /api/bets?matchId=m1", nlohmann::json::array({{{"hold", "never"}, {"body", R"({"bets": []})"}}}));
    service.route("POST /api/auth/login", nlohmann::json::array({{{"hold", "sign-in"}, {"body", "{}"}}}));
    service.reply("POST /api/bets", 200, R"({"newBalance": 4900})");
    const HttpRequest sign_in = service.api_request(HttpMethod::Post, "/auth/login");
    const size_t before = web_test::thread_count();
    std::optional<RequestAnswer<std::string>> earlier;
    {
        BettingPanelState p = new_betting_panel("m1", std::string("tok"), service.api());
        fetch_bets(p);
        ASSERT_TRUE(service.wait_for_requests(1));
        // Started after the read, so the read does not wait for it.
        earlier = start_request<std::string>([sign_in] { return fetch_text(sign_in); },
                                             RequestRoute::write_on(account_lane(), WhenDropped::Finish, "sign-in"));
        ASSERT_TRUE(service.wait_for_requests(2));
        place_bet(p, 0, 100);
        ASSERT_TRUE(p.pending_place.has_value());
        EXPECT_EQ(p.pending_place->waiting_for(), std::optional<std::string>("sign-in"));
    }
    // The read's thread is gone; the held write's and the waiting bet's are left.
    EXPECT_TRUE(web_test::threads_back_to(before + 2, std::chrono::milliseconds(DEFAULT_TOTAL_TIMEOUT_MS / 2)))
        << "the held read still runs DEFAULT_TOTAL_TIMEOUT_MS / 2 after the visit ended: " << web_test::thread_count()
        << " threads, " << before << " before the visit";
    EXPECT_EQ(service.requests().size(), 2u) << "the bet went before the write it waits for was answered";
    service.release("sign-in");
    ASSERT_TRUE(earlier->answered_within(std::chrono::duration_cast<std::chrono::milliseconds>(test::STUCK_AFTER)));
    // Each request's thread ends once its answer is in (the bet's) or it was cancelled.
    EXPECT_TRUE(web_test::threads_back_to(before, std::chrono::duration_cast<std::chrono::milliseconds>(test::STUCK_AFTER)))
        << web_test::thread_count() << " threads, " << before << " before the visit";
    const std::vector<RecordedRequest>& got = service.requests();
    ASSERT_EQ(got.size(), 3u) << "the bet being placed was cancelled by leaving the visit";
    EXPECT_EQ(got[2].request_line, "POST /api/bets HTTP/1.1");
    service.release("never");
}

TEST(BetPanelRequests, BadAnswersAreDroppedAndTheOldValuesStay) {
    WebTestServer service;
    service.reply("GET /api/users/me", 200, R"({"balance": 12.5})");
    service.reply("GET /api/bets?matchId=m1", 200, R"({"nobets": 1})");
    service.reply("GET /api/pool/m1", 200, "not json");
    BettingPanelState p = new_betting_panel("m1", std::string("tok"), service.api());
    p.balance = 3;
    p.pool = pool_of(9, {});
    std::optional<size_t> hl;
    Ui ui;
    ASSERT_TRUE(frames_until(ui, p, 1, hl, [&] { return !p.pending_balance.busy() && !p.pending_bets.busy() && !p.pending_pool.busy(); }));
    EXPECT_EQ(p.balance, 3);
    EXPECT_EQ(p.pool->total_pool, 9);
    EXPECT_TRUE(p.bets.empty());
    EXPECT_TRUE(p.status.empty());
}

TEST(BetPanelRequests, TheTokenNeverGoesOverPlainHttpToAnotherHost) {
    // The request layer refuses plain http beyond this machine before connecting; the panel
    // sees an error and shows nothing new.
    BettingPanelState p = new_betting_panel("m1", std::string("secret"), "http://example.invalid/api");
    p.last_refresh_frame = 1;
    p.num_players = 1;
    p.selected = 0;
    place_bet(p, 0, 10);
    std::optional<size_t> hl;
    Ui ui;
    ASSERT_TRUE(frames_until(ui, p, 2, hl, [&] { return !p.pending_place.has_value(); }));
    EXPECT_TRUE(p.status_is_error);
    EXPECT_FALSE(p.status.empty());
}

// Leaves the process no room for another thread's stack, then places a bet and asks for the
// pool: each request answers with the error at once, and the program goes on.
void requests_without_room_for_a_thread() {
    feed_test::leave_no_room_for_a_thread();
    BettingPanelState p = new_betting_panel("m1", std::string("tok"), NOWHERE);
    place_bet(p, 0, 100);
    fetch_pool(p);
    collect_panel_answers(p);
    std::fprintf(stderr, "%s|%d|%d\n", p.status.c_str(), p.status_is_error ? 1 : 0, p.pending_pool.busy() ? 1 : 0);
    std::fflush(stderr);
    std::_Exit(0);
}

TEST(BetPanelRequestsDeathTest, ARefusedThreadIsAnErrorAnswer) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(requests_without_room_for_a_thread(), ::testing::ExitedWithCode(0), "^cannot start a request thread\\|1\\|0\n$");
}

}  // namespace
}  // namespace quill
