// The end box over a finished match.
#include "spectator/end_overlay.h"

#include <gtest/gtest.h>

#include "render/player_colors.h"
#include "sim/state_test_fixture.h"
#include "spectator/spectator_colors.h"
#include "ui/ui_test_support.h"
#include "view/remote_view.h"
#include "web/request_test_support.h"
#include "web/web_test_server.h"

namespace quill {
namespace {

using testing_ui::find_text;

// A mirrored match with the given buildings (kind, owner, hp).
struct Match {
    // The view starts with no buildings; each building() call adds one entity to it.
    RemoteGameView view{test::two_seat_map(), 3};
    void building(uint32_t id, BuildingKind kind, uint8_t owner, int32_t hp = 1000) {
        EntityState e;
        e.id = id;
        // The entity kind is found by offsetting BuildingKind from EntityKind::BuildingSquarracks,
        // so the building entity kinds must follow BuildingKind's order.
        e.kind = static_cast<EntityKind>(static_cast<uint8_t>(EntityKind::BuildingSquarracks) + static_cast<uint8_t>(kind));
        e.owner = owner;
        e.hp = hp;
        e.x = 500.0f;
        e.y = 500.0f;
        view.ingest_entity(e);
    }
};

ActiveBet bet(size_t seat, int64_t amount, std::string status, std::optional<int64_t> payout = std::nullopt) {
    ActiveBet b;
    b.player_slot = seat;
    b.amount = amount;
    b.status = std::move(status);
    b.payout = payout;
    return b;
}

TEST(EndOverlay, WinnerIsTheOneSeatWithALivingProductionBuilding) {
    const struct {
        const char* name;
        std::vector<std::tuple<BuildingKind, uint8_t, int32_t>> buildings;
        std::optional<size_t> want;
    } cases[] = {
        {"one seat left", {{BuildingKind::Circhery, 2, 10}, {BuildingKind::Hematite, 0, 900}}, 2},
        {"two seats left", {{BuildingKind::Squarracks, 0, 10}, {BuildingKind::Triables, 1, 10}}, std::nullopt},
        {"dead building", {{BuildingKind::Squarracks, 0, 0}, {BuildingKind::Triables, 1, 10}}, 1},
        {"towers do not count", {{BuildingKind::ArrowTower, 0, 10}}, std::nullopt},
        {"owner past the seat count", {{BuildingKind::Squarracks, 7, 10}, {BuildingKind::Squarracks, 1, 10}}, 1},
        {"empty map", {}, std::nullopt},
    };
    // On the two-seat map, seat 7 in "owner past the seat count" is ignored, so seat 1 wins alone.
    // Hematite and ArrowTower are not among the first three kinds, so they never keep a seat
    // alive.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Match m;
        uint32_t id = 1;
        // Ids start at 1 so that each ingested building is a distinct entity.
        for (const auto& [kind, owner, hp] : c.buildings) m.building(id++, kind, owner, hp);
        EXPECT_EQ(match_winner(m.view), c.want);
    }
}

TEST(EndOverlay, PotResultAndBoxHeight) {
    const std::vector<int32_t> rolls = {12500, 9200, 10000};
    // 12500 - 10000 = 2500. Seat 2 sits exactly at 10000 and gives 0, and seat 3 is past the
    // list's end, so it also gives 0.
    EXPECT_EQ(winner_pot_result(0, rolls), 2500);
    EXPECT_EQ(winner_pot_result(1, rolls), -800);
    EXPECT_EQ(winner_pot_result(2, rolls), 0);
    EXPECT_EQ(winner_pot_result(3, rolls), 0);
    EXPECT_EQ(winner_pot_result(std::nullopt, rolls), 0);
    EXPECT_EQ(winner_pot_result(0, std::vector<int32_t>{INT32_MIN}), int64_t{INT32_MIN} - 10000);  // no wrap

    // With no pot line and no bets the box is 180 + 56 = 236; a pot line makes it 224 + 56 = 280.
    EXPECT_EQ(end_box_height(false, 0), 236.0f);
    EXPECT_EQ(end_box_height(true, 0), 280.0f);
    EXPECT_EQ(end_box_height(false, 2), 180.0f + 44.0f + 68.0f + 56.0f);
    // Eight bets are capped at six rows: 6 * 22 = 132.
    EXPECT_EQ(end_box_height(true, 8), 224.0f + 132.0f + 68.0f + 56.0f);  // eight bets count as six
}

TEST(EndOverlay, DrawThenMatchEndedWithoutBetsSignedOutOrIn) {
    Match m;
    m.building(1, BuildingKind::Squarracks, 0);
    m.building(2, BuildingKind::Squarracks, 1);
    Ui ui;
    BettingPanelState panel = new_betting_panel("m1", std::nullopt, "http://127.0.0.1:1");
    // Empty names and bankrolls leave no winner bankroll, so there is no pot line. Two living
    // seats give "Match Ended".
    EXPECT_EQ(draw_end_overlay(ui, m.view, panel, {}, {}), EndOverlayChoice::NoChoice);
    // The default Ui puts the centre at (600, 400), so a 460 × 236 box starts at x 370 and y 400 -
    // 118.
    const float y0 = 400.0f - 236.0f / 2.0f;
    EXPECT_EQ(testing_ui::shapes_at(ui.dl, ShapeKind::Rect, 370.0f, y0, 460.0f, 236.0f).size(), 1u);
    ASSERT_NE(find_text(ui.dl, "MATCH OVER"), nullptr);
    const TextRun* ended = find_text(ui.dl, "Match Ended");
    ASSERT_NE(ended, nullptr);
    EXPECT_EQ(ended->y, y0 + 50.0f);
    EXPECT_EQ(find_text(ui.dl, "Match Ended")->size, 26.0f);
    const TextRun* login = find_text(ui.dl, "Log in to place bets on future matches");
    ASSERT_NE(login, nullptr);
    // 394 is the box's x 370 plus the 24 px text margin.
    EXPECT_EQ(login->x, 394.0f);
    // Below the result come 34 px to the rule and 20 px after it; with no pot line, nothing else
    // is added.
    EXPECT_EQ(login->y, y0 + 50.0f + 34.0f + 20.0f);

    // With a token and still no bets, the message changes to "No bets placed for this match".
    panel.token = "tok";
    ui = Ui{};
    draw_end_overlay(ui, m.view, panel, {}, {});
    EXPECT_NE(find_text(ui.dl, "No bets placed for this match"), nullptr);
}

// The bets asked at the match's end could not be read: they are unknown, not none.
TEST(EndOverlay, BetsThatCouldNotBeReadAreUnknownNotNone) {
    Match m;
    m.building(1, BuildingKind::Squarracks, 0);
    m.building(2, BuildingKind::Squarracks, 1);
    const struct {
        int status;
        const char* body;
        const char* shown;
    } cases[] = {
        {503, "", "Your bets on this match are unknown"},
        {200, R"({"bets": [{"amount": 1.5, "playerSlot": 0}]})", "Your bets on this match are unknown"},
        {200, R"({"bets": []})", "No bets placed for this match"},
    };
    // A 503 reply and a body with a fractional amount both leave the bets unread, which shows as
    // unknown; an empty list is a known "none". Each case must send exactly one request.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        web_test::WebTestServer service;
        service.reply("GET /api/bets?matchId=m1", c.status, c.body);
        BettingPanelState panel = new_betting_panel("m1", std::string("tok"), service.api());
        fetch_bets(panel);
        // Settling the in-flight request first lets collect_panel_answers take the answer
        // synchronously.
        web_test::settle_answers(panel.pending_bets.in_flight);
        collect_panel_answers(panel);
        ASSERT_FALSE(panel.pending_bets.busy());
        Ui ui;
        draw_end_overlay(ui, m.view, panel, {}, {});
        EXPECT_NE(find_text(ui.dl, c.shown), nullptr);
        EXPECT_EQ(service.requests().size(), 1u);
    }
}

TEST(EndOverlay, WinnerPotLineBetRowsAndNet) {
    Match m;
    m.building(1, BuildingKind::Triables, 1);
    BettingPanelState panel = new_betting_panel("m1", std::string("tok"), "http://127.0.0.1:1");
    // Eight bets, of which only six are listed. Seats 9 and 2 have no names, so they show as P10
    // and P3. "won" without a payout shows +0, and "active" is pending.
    panel.bets = {bet(1, 100, "won", 250), bet(0, 50, "lost"), bet(9, 30, "cancelled", 30), bet(1, 70, "active"),
                  bet(1, 10, "won"),       bet(2, 5, "lost"),  bet(0, 1000, "lost"),          bet(0, 1000, "lost")};
    const std::vector<std::string> names = {"Ann", "Bob"};
    // Bob, seat 1, wins with 9200, so the pot line reads -800 in red.
    const std::vector<int32_t> rolls = {10000, 9200};
    Ui ui;
    draw_end_overlay(ui, m.view, panel, names, rolls);

    // The pot line adds 44, and the eight bets count as six rows.
    const float box_h = 224.0f + 6 * 22.0f + 68.0f + 56.0f;
    const float y0 = 400.0f - box_h / 2.0f;
    const TextRun* wins = find_text(ui.dl, "Bob wins!");
    ASSERT_NE(wins, nullptr);
    EXPECT_EQ(wins->color, to_color8(PLAYER_COLORS[1]));
    EXPECT_EQ(testing_ui::shapes_at(ui.dl, ShapeKind::Rect, wins->x - 18.0f, y0 + 50.0f - 14.0f, 14.0f, 14.0f).size(), 1u);
    const TextRun* pot = find_text(ui.dl, "-800 cr in-game pot");
    ASSERT_NE(pot, nullptr);
    EXPECT_EQ(pot->color, to_color8(OUTCOME_RED));
    EXPECT_EQ(pot->y, y0 + 84.0f);

    const float first_row = y0 + 84.0f + 28.0f + 20.0f + 20.0f;
    const struct {
        const char* line;
        const char* amount;
        const char* label;
    } rows[] = {
        {"Bob \u2014 100 cr staked", "+250 cr", "WON"},   {"Ann \u2014 50 cr staked", "-50 cr", "LOST"},
        {"P10 \u2014 30 cr staked", "+30 cr", "REFUND"}, {"Bob \u2014 70 cr staked", "70 cr", "PENDING"},
        {"Bob \u2014 10 cr staked", "+0 cr", "WON"},     {"P3 \u2014 5 cr staked", "-5 cr", "LOST"},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        const TextRun* line = find_text(ui.dl, rows[i].line);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->y, first_row + 22.0f * static_cast<float>(i));
        EXPECT_EQ(line->x, 370.0f + 38.0f);
        ASSERT_NE(find_text(ui.dl, rows[i].amount), nullptr);
        ASSERT_NE(find_text(ui.dl, rows[i].label), nullptr);
    }
    EXPECT_EQ(find_text(ui.dl, "Ann \u2014 1000 cr staked"), nullptr);  // the seventh and eighth are not listed
    // Net over the six rows: paid 250 + 30 + 0, staked 100 + 50 + 30 + 10 + 5.
    const TextRun* net = find_text(ui.dl, "+85 cr");
    ASSERT_NE(net, nullptr);
    // The net sits 14 px below the last row's advance.
    EXPECT_EQ(net->y, first_row + 6 * 22.0f + 14.0f);
    // The net is right-aligned to the box's right text edge at 370 + 436.
    EXPECT_EQ(net->x + measure_text(ui, "+85 cr", 16.0f).width, 370.0f + 436.0f);
}

TEST(EndOverlay, GreenPotLineAndOnlyPendingBetsHaveNoNet) {
    Match m;
    m.building(1, BuildingKind::Squarracks, 0);
    BettingPanelState panel = new_betting_panel("m1", std::string("tok"), "http://127.0.0.1:1");
    panel.bets = {bet(0, 40, "active")};
    Ui ui;
    // Seat 0 alone is alive with 12500, giving a green +2500 pot line. Its only bet is pending, so
    // staked stays 0 and there is no net.
    draw_end_overlay(ui, m.view, panel, {}, std::vector<int32_t>{12500});
    const TextRun* pot = find_text(ui.dl, "+2500 cr in-game pot");
    ASSERT_NE(pot, nullptr);
    EXPECT_EQ(pot->color, to_color8(OUTCOME_GREEN));
    EXPECT_NE(find_text(ui.dl, "P1 wins!"), nullptr);
    EXPECT_EQ(find_text(ui.dl, "Net"), nullptr);
}

TEST(EndOverlay, BetSumsSaturateInsteadOfOverflowing) {
    Match m;
    BettingPanelState panel = new_betting_panel("m1", std::string("tok"), "http://127.0.0.1:1");
    // No buildings means no winner. Paid saturates at INT64_MAX, and the net is INT64_MAX - 2,
    // shown by credit_text in short form.
    panel.bets = {bet(0, 1, "won", INT64_MAX), bet(0, 1, "won", INT64_MAX)};
    Ui ui;
    draw_end_overlay(ui, m.view, panel, {}, {});
    // Paid held at the maximum, less 2 staked, in the bounded form (a wrapped sum would be negative).
    EXPECT_NE(find_text(ui.dl, "+9.2e+18 cr"), nullptr);
}

TEST(EndOverlay, ButtonsReportTheClick) {
    Match m;
    BettingPanelState panel = new_betting_panel("m1", std::nullopt, "http://127.0.0.1:1");
    // Button top is y0 + 236 - 50 for a box with neither a pot line nor bets.
    const float by = 400.0f - 236.0f / 2.0f + 236.0f - 50.0f;
    const struct {
        float x, y;
        EndOverlayChoice want;
    } cases[] = {
        {600.0f - 191.0f, by, EndOverlayChoice::WatchAnother},         // corner, edges included
        {600.0f - 6.0f, by + 34.0f, EndOverlayChoice::WatchAnother},
        {600.0f + 6.0f + 185.0f, by + 10.0f, EndOverlayChoice::BackToMenu},
        {600.0f, by + 10.0f, EndOverlayChoice::NoChoice},               // the gap between them
        {600.0f - 100.0f, by - 1.0f, EndOverlayChoice::NoChoice},
    };
    // Edges are inclusive: the watch button's corner at x 409, its right edge at 594 with its
    // bottom at by + 34, and the menu's right edge at 791 all hit. x 600 falls in the 12 px gap,
    // and by - 1 is above both buttons.
    for (const auto& c : cases) {
        Ui ui;
        testing_ui::click(ui, c.x, c.y);
        EXPECT_EQ(draw_end_overlay(ui, m.view, panel, {}, {}), c.want) << c.x << "," << c.y;
    }
    Ui ui;
    // Hovering without a click returns no choice but still switches the watch button to its hover
    // fill.
    testing_ui::hover(ui, 600.0f - 100.0f, by + 10.0f);
    EXPECT_EQ(draw_end_overlay(ui, m.view, panel, {}, {}), EndOverlayChoice::NoChoice);  // hover alone
    // 409 is the watch button's x: 600 - 191.
    EXPECT_EQ(testing_ui::shapes_at(ui.dl, ShapeKind::Rect, 409.0f, by, 185.0f, 34.0f)[0]->color,
              to_color8(rgb8(37, 99, 235)));
}

}  // namespace
}  // namespace quill
