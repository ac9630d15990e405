// The result panel: bet rows, the net line, the empty cases and the one request, sent to a local
// stub off the frame.
#include "network/net_result_panel.h"

#include <gtest/gtest.h>

#include "core/stuck_test_fixture.h"
#include "network/net_draw.h"
#include "ui/player_labels.h"
#include "ui/ui_test_support.h"
#include "web/bet_requests.h"
#include "web/http.h"
#include "web/request_test_support.h"
#include "web/web_test_server.h"

namespace quill {
namespace {

using testing_ui::find_text;

const std::vector<std::string> LABELS = collect_player_labels(0, 2);

// Bets whose request (when `requested`) has answered.
ResultBets answered(bool requested, std::vector<NetBetRecord> list) {
    ResultBets bets;
    bets.requested = requested;
    bets.bets = std::move(list);
    bets.net = net_gain(bets.bets);
    return bets;
}

TEST(NetResultPanel, RowsNetAndColours) {
    Ui ui;  // 1200 x 800: panel at (380, 240)
    const ResultBets bets = answered(true, {{1, 50, 120, true}, {5, 200, 0, false}});
    draw_net_result_panel(ui, "P2 wins!", LABELS, bets);
    const TextRun* title = find_text(ui.dl, "P2 wins!");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->y, 288.0f);
    EXPECT_EQ(title->size, 36.0f);

    const TextRun* row0 = find_text(ui.dl, "Bet on P2");
    ASSERT_NE(row0, nullptr);
    EXPECT_EQ(row0->x, 400.0f);
    EXPECT_EQ(row0->y, 335.0f);
    const TextRun* won = find_text(ui.dl, "WON");
    ASSERT_NE(won, nullptr);
    EXPECT_EQ(won->color, to_color8(rgb255(80, 220, 120)));
    EXPECT_FLOAT_EQ(won->x, 400.0f + measure_text(ui, "Bet on P2", 15.0f).width + 8.0f);
    const TextRun* plus = find_text(ui.dl, "+120");
    ASSERT_NE(plus, nullptr);
    EXPECT_FLOAT_EQ(plus->x + measure_text(ui, "+120", 15.0f).width, 800.0f);

    ASSERT_NE(find_text(ui.dl, "Bet on ?"), nullptr);  // seat 5 of a two-seat match
    const TextRun* minus = find_text(ui.dl, "-200");
    ASSERT_NE(minus, nullptr);
    EXPECT_EQ(minus->color, to_color8(rgb255(220, 80, 80)));
    EXPECT_EQ(find_text(ui.dl, "LOST")->y, 365.0f);

    // net = (120 - 50) + (0 - 200) = -130, in red without a plus
    const TextRun* net = find_text(ui.dl, "-130");
    ASSERT_NE(net, nullptr);
    EXPECT_EQ(net->y, 240.0f + 95.0f + 60.0f + 4.0f + 22.0f);
    EXPECT_EQ(net->color, to_color8(rgb255(220, 80, 80)));
    EXPECT_NE(find_text(ui.dl, "Net"), nullptr);
    EXPECT_EQ(find_text(ui.dl, "No bets placed"), nullptr);
}

// A long seat name and the widest amounts a service can give: each row's name is cut with "..."
// so its outcome follows it and the amount ends at the row's right edge, none running into another.
TEST(NetResultPanel, ALongNameGivesWayToTheOutcomeAndTheAmount) {
    Ui ui;  // 1200 x 800: rows from x 400 to 800
    const std::vector<std::string> labels = {std::string(300, 'W'), "P2"};
    const ResultBets bets = answered(true, {{0, 1, INT64_MAX, true}, {0, INT64_MAX, 0, false}});
    draw_net_result_panel(ui, "P1 wins!", labels, bets);
    for (const char* outcome : {"WON", "LOST"}) {
        SCOPED_TRACE(outcome);
        const TextRun* word = find_text(ui.dl, outcome);
        ASSERT_NE(word, nullptr);
        const TextRun* name = nullptr;
        const TextRun* amount = nullptr;
        for (const TextRun& t : ui.dl.texts) {
            if (t.y != word->y || &t == word) continue;
            (t.text.starts_with("Bet on") ? name : amount) = &t;
        }
        ASSERT_NE(name, nullptr);
        ASSERT_NE(amount, nullptr);
        EXPECT_TRUE(name->text.ends_with("...")) << name->text;
        EXPECT_LE(testing_ui::text_extent(ui, *name).right, word->x);
        EXPECT_LE(testing_ui::text_extent(ui, *word).right, amount->x) << amount->text;
        EXPECT_FLOAT_EQ(testing_ui::text_extent(ui, *amount).right, 800.0f);
    }
}

// Why the bets are unknown keeps one line of the rows' box (x 400 to 800) in the window's font:
// a long reason is its longest prefix of whole characters that fits with "...", whatever the
// width of its characters; a short one is drawn whole.
TEST(NetResultPanel, AReasonIsCutToItsBoxWithAnEllipsisBetweenCharacters) {
    const struct { const char* name; std::string reason; } cases[] = {
        {"wide letters", std::string(200, 'W')},
        {"narrow letters", std::string(300, 'i')},
        {"two-byte", [] { std::string r; for (int i = 0; i < 150; ++i) r += "\u00e9"; return r; }()},
        {"three-byte", [] { std::string r; for (int i = 0; i < 150; ++i) r += "x\u65e5"; return r; }()},
        {"four-byte", [] { std::string r; for (int i = 0; i < 150; ++i) r += "a\U0001F600"; return r; }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResultBets bets;
        bets.requested = true;
        bets.failure = c.reason;
        Ui ui;  // 1200 x 800: rows from x 400 to 800
        draw_net_result_panel(ui, "P1 wins!", LABELS, bets);
        const TextRun* why = nullptr;
        for (const TextRun& t : ui.dl.texts)
            if (t.y == find_text(ui.dl, "Your bets are unknown")->y + 24.0f) why = &t;
        ASSERT_NE(why, nullptr);
        ASSERT_TRUE(why->text.ends_with("...")) << "a long reason is cut to the rows' box (400 px): " << why->text;
        const std::string kept = why->text.substr(0, why->text.size() - 3);
        ASSERT_TRUE(c.reason.starts_with(kept)) << why->text;
        EXPECT_NE(static_cast<unsigned char>(c.reason[kept.size()]) & 0xC0, 0x80) << "a character split at " << kept.size();
        const testing_ui::TextExtent box = testing_ui::text_extent(ui, *why);
        EXPECT_GE(box.left, 400.0f) << "the reason leaves the rows' box";
        EXPECT_LE(box.right, 800.0f) << "the reason leaves the rows' box";
        size_t next = kept.size() + 1;
        while (next < c.reason.size() && (static_cast<unsigned char>(c.reason[next]) & 0xC0) == 0x80) next += 1;
        EXPECT_GT(measure_text(ui, c.reason.substr(0, next) + "...", why->size).width, 400.0f)
            << "a longer prefix fits the box: " << kept.size() << " bytes kept";
    }
    ResultBets bets;
    bets.requested = true;
    bets.failure = "HTTP status 503";
    Ui ui;
    draw_net_result_panel(ui, "P1 wins!", LABELS, bets);
    EXPECT_NE(find_text(ui.dl, "HTTP status 503"), nullptr);
}

// A frame draws the net summed when the answer was taken; it never walks the bets for it.
TEST(NetResultPanel, TheNetIsDrawnAsTakenNotSummedEachFrame) {
    Ui ui;
    ResultBets bets = answered(true, std::vector<NetBetRecord>(MAX_KEPT_BETS, {1, 10, 0, false}));
    ASSERT_EQ(bets.net, -10 * static_cast<int64_t>(MAX_KEPT_BETS));
    bets.net = 7;
    draw_net_result_panel(ui, "P1 wins!", LABELS, bets);
    EXPECT_NE(find_text(ui.dl, "+7"), nullptr);
    EXPECT_EQ(find_text(ui.dl, "-" + std::to_string(10 * MAX_KEPT_BETS)), nullptr);
}

TEST(NetResultPanel, NetOfZeroIsGreenWithAPlus) {
    Ui ui;
    draw_net_result_panel(ui, "Draw!", LABELS, answered(true, {{0, 50, 50, true}}));
    const TextRun* net = find_text(ui.dl, "+0");
    ASSERT_NE(net, nullptr);
    EXPECT_EQ(net->color, to_color8(rgb255(80, 220, 120)));
}

TEST(NetResultPanel, WithoutBetsOnlyARequestShowsTheEmptyLine) {
    for (const bool requested : {false, true}) {
        SCOPED_TRACE(requested);
        Ui ui;
        draw_net_result_panel(ui, "Abandoned", LABELS, answered(requested, {}));
        EXPECT_EQ(find_text(ui.dl, "No bets placed") != nullptr, requested);
        EXPECT_EQ(find_text(ui.dl, "Net"), nullptr);
        const TextRun* hint = find_text(ui.dl, "Press ESC to return to menu");
        ASSERT_NE(hint, nullptr);
        EXPECT_EQ(hint->y, 240.0f + 302.0f);
    }
}

TEST(NetGain, SaturatesInsteadOfWrapping) {
    const std::vector<NetBetRecord> bets = {{0, -INT64_MAX, 0, false}, {0, -INT64_MAX, 0, false}};
    EXPECT_EQ(net_gain(bets), INT64_MAX);
}

// Waits (until stuck) for the answer of the bets request on its way, so that the next frame takes it.
void settle_bets(const ResultBets& bets) { web_test::settle_answer(bets.request); }

TEST(RequestBetsOnce, OnlyWithAMatchIdAndNeverTwice) {
    web_test::WebTestServer server;
    server.reply("GET /api/bets?matchId=m1", 500, "");
    ResultBets none;
    request_bets_once(none, server.api(), "", std::nullopt);
    EXPECT_FALSE(none.requested);
    EXPECT_FALSE(none.request.has_value());
    ResultBets some;
    for (int frame = 0; frame < 3; ++frame) {  // a failed answer is not asked again
        request_bets_once(some, server.api(), "m1", std::nullopt);
        settle_bets(some);
    }
    EXPECT_TRUE(some.requested);
    EXPECT_FALSE(some.request.has_value());
    EXPECT_TRUE(some.bets.empty());
    EXPECT_EQ(server.take_requests().size(), 1u);
}

// Bets that could not be asked or read are unknown, never "No bets placed"; an answer without
// bets is.
TEST(RequestBetsOnce, BetsThatCouldNotBeReadAreUnknown) {
    const struct {
        const char* name;
        int status;
        const char* body;
        const char* shown;
        const char* why;  // its start, under it
    } cases[] = {
        {"service down", 503, "", "Your bets are unknown", "HTTP status 503"},
        {"fraction", 200, R"({"bets":[{"amount":7.5}]})", "Your bets are unknown",
         "Parse error: amount 7.5 is not a whole number"},
        {"not JSON", 200, "<html>", "Your bets are unknown", "Parse error: "},
        {"no bets", 200, R"({"bets":[]})", "No bets placed", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        web_test::WebTestServer server;
        server.reply("GET /api/bets?matchId=m1", c.status, c.body);
        ResultBets bets;
        request_bets_once(bets, server.api(), "m1", std::nullopt);
        settle_bets(bets);
        request_bets_once(bets, server.api(), "m1", std::nullopt);
        Ui ui;
        draw_net_result_panel(ui, "P1 wins!", LABELS, bets);
        EXPECT_NE(find_text(ui.dl, c.shown), nullptr);
        EXPECT_EQ(find_text(ui.dl, "No bets placed") != nullptr, c.why == nullptr);
        if (c.why) {
            EXPECT_TRUE(std::any_of(ui.dl.texts.begin(), ui.dl.texts.end(),
                                    [&](const TextRun& t) { return t.text.starts_with(c.why); }));
        }
        EXPECT_EQ(server.take_requests().size(), 1u);
    }
    // The service's own words follow the status, on one line (its cut is the panel's test below).
    web_test::WebTestServer server;
    server.reply("GET /api/bets?matchId=m1", 503, R"({"error":"gone fishing"})");
    ResultBets bets;
    request_bets_once(bets, server.api(), "m1", std::nullopt);
    settle_bets(bets);
    request_bets_once(bets, server.api(), "m1", std::nullopt);
    Ui ui;
    draw_net_result_panel(ui, "P1 wins!", LABELS, bets);
    EXPECT_NE(find_text(ui.dl, "HTTP status 503: gone fishing"), nullptr);
}

TEST(RequestBetsOnce, TheRequestWaitsOffTheFrameAndItsAnswerIsTakenLater) {
    web_test::WebTestServer server;
    server.route("GET /api/bets?matchId=m1",
                 nlohmann::json::array({{{"hold", "bets"},
                                         {"body", R"({"bets":[{"prediction":"{\"playerSlot\":1}","amount":30,)"
                                                  R"("payout":0,"status":"lost"}]})"}}}));
    ResultBets bets;
    for (int frame = 0; frame < 3; ++frame) {
        Ui ui;
        request_bets_once(bets, server.api(), "m1", std::string("tok"));
        ASSERT_TRUE(web_test::still_on_its_way(bets.request));
        draw_net_result_panel(ui, "P1 wins!", LABELS, bets);
        EXPECT_NE(find_text(ui.dl, "P1 wins!"), nullptr);
        EXPECT_EQ(find_text(ui.dl, "No bets placed"), nullptr);  // nothing is known yet
        EXPECT_EQ(find_text(ui.dl, "Net"), nullptr);
    }
    ASSERT_TRUE(server.wait_for_requests(1));
    server.release("bets");
    settle_bets(bets);
    Ui ui;
    request_bets_once(bets, server.api(), "m1", std::string("tok"));
    draw_net_result_panel(ui, "P1 wins!", LABELS, bets);
    EXPECT_EQ(bets.bets, (std::vector<NetBetRecord>{{1, 30, 0, false}}));
    EXPECT_NE(find_text(ui.dl, "Bet on P2"), nullptr);
    EXPECT_NE(find_text(ui.dl, "-30"), nullptr);
    const std::vector<web_test::RecordedRequest> seen = server.take_requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].header("Authorization"), std::optional<std::string>("Bearer tok"));
}

// About 60,000 bets fill the 4 MiB answer cap: the panel keeps the first MAX_KEPT_BETS and lays
// out only the rows the window shows, while the net counts every bet it kept.
TEST(RequestBetsOnce, AHugeAnswerIsKeptCappedAndOnlyItsVisibleRowsAreDrawn) {
    const std::string bet = R"({"prediction":"{\"playerSlot\":1}","amount":10,"payout":0,"status":"lost"})";
    std::string answer = R"({"bets":[)" + bet;
    while (answer.size() + bet.size() + 8 < MAX_ANSWER_BYTES) answer += "," + bet;
    web_test::WebTestServer server;
    server.reply("GET /api/bets?matchId=m1", 200, answer + "]}");
    ResultBets bets;
    request_bets_once(bets, server.api(), "m1", std::nullopt);
    settle_bets(bets);
    request_bets_once(bets, server.api(), "m1", std::nullopt);
    ASSERT_EQ(bets.bets.size(), MAX_KEPT_BETS);

    Ui ui;  // 1200 x 800: rows from 335, 30 apart; the 17th is the last whose text starts in the window
    draw_net_result_panel(ui, "P1 wins!", LABELS, bets);
    size_t rows = 0;
    for (const TextRun& t : ui.dl.texts) rows += t.text == "Bet on P2" ? 1 : 0;
    EXPECT_EQ(rows, 17u);
    EXPECT_NE(find_text(ui.dl, "-" + std::to_string(10 * MAX_KEPT_BETS)), nullptr);
    EXPECT_LT(ui.dl.texts.size() + ui.dl.shapes.size(), 1000u);
}

}  // namespace
}  // namespace quill
