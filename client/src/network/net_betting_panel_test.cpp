// The betting panel: seats and log, the local actions with their keys, and the raise box.
#include "network/net_betting_panel.h"

#include <gtest/gtest.h>

#include "network/net_draw.h"
#include "ui/ui_test_support.h"

namespace quill {
namespace {

using testing_ui::click;
using testing_ui::find_text;
using testing_ui::hover;
using testing_ui::press;

// 1200 x 800: controls at y0 = 740, bx = 368.
constexpr float BOX_Y0 = 740.0f;
// BX is the Fold button's left edge, 1200 / 2 − 232. Every other control is placed at an offset
// from it, as in draw_controls.
constexpr float BX = 368.0f;

// Seat 0 is both local and acting. It has 50 committed against a current bet of 100, so it owes
// 50, and it has 900 in its bankroll. Seat 1 has raised (status 2).
NetBettingState my_turn() {
    NetBettingState r;
    r.players = {{50, 900, 0}, {100, 800, 2}};
    r.pot = 150;
    r.current_bet = 100;
    r.current_actor = 0;
    r.local_player = 0;
    return r;
}

// The pointer moves to the corner, away from every control, before the characters for the next
// frame are set.
void type_text(Ui& ui, std::u32string text) {
    hover(ui, 0.0f, 0.0f);
    ui.input.chars_typed = std::move(text);
}

TEST(NetBettingPanel, SeatsTitleAndLog) {
    Ui ui;
    NetBettingState r = my_turn();
    r.players[1].status = 3;
    for (int i = 0; i < 8; ++i) r.log.push_back("line " + std::to_string(i));
    Outbox out;
    draw_net_betting_panel(ui, r, out, 0, nullptr, true);
    EXPECT_NE(find_text(ui.dl, "PRE-GAME BETTING"), nullptr);
    EXPECT_NE(find_text(ui.dl, "POT: 150  |  Current Bet: 100"), nullptr);
    const TextRun* you = find_text(ui.dl, "You: 50 (...) <--");
    ASSERT_NE(you, nullptr);
    EXPECT_EQ(you->x, 48.0f);
    // 240 is 0.3 × 800. A seat's text sits 64 px below the panel top, plus 11 px for the baseline.
    EXPECT_EQ(you->y, 240.0f + 64.0f + 11.0f);
    const TextRun* other = find_text(ui.dl, "P2: 100 (Folded)");
    ASSERT_NE(other, nullptr);
    // The second of two columns starts at 32 + (1200 − 64) / 2, with its text 16 px past the
    // colour square.
    EXPECT_EQ(other->x, 32.0f + (1200.0f - 64.0f) / 2.0f + 16.0f);
    EXPECT_EQ(other->color, to_color8(NET_GREY));
    EXPECT_EQ(find_text(ui.dl, "line 1"), nullptr);  // only the last six
    const TextRun* oldest = find_text(ui.dl, "line 2");
    ASSERT_NE(oldest, nullptr);
    EXPECT_EQ(oldest->y, 240.0f + 64.0f + 28.0f + 8.0f);
    // Log lines are 16 px apart, so the sixth line is 5 × 16 below the first.
    EXPECT_EQ(find_text(ui.dl, "line 7")->y, oldest->y + 5 * 16.0f);
    EXPECT_NE(find_text(ui.dl, "Call 50 (C)"), nullptr);
    // Drawing a frame with no input sends nothing.
    EXPECT_TRUE(out.empty());
}

TEST(NetBettingPanel, SevenSeatsInTwoRowsAndNoSeatsAtAll) {
    Ui ui;
    NetBettingState r = my_turn();
    // The added seats are default ones, 0 committed with status 0, so they show "(...)". P7 is
    // index 6, in column 2 of the second row.
    r.players.resize(7);
    Outbox out;
    draw_net_betting_panel(ui, r, out, 0, nullptr, false);
    EXPECT_NE(find_text(ui.dl, "MID-GAME BETTING"), nullptr);
    const TextRun* p7 = find_text(ui.dl, "P7: 0 (...)");
    ASSERT_NE(p7, nullptr);
    EXPECT_EQ(p7->y, 240.0f + 64.0f + 28.0f + 11.0f);
    EXPECT_EQ(p7->x, 32.0f + 2.0f * (1200.0f - 64.0f) / 4.0f + 16.0f);

    Ui empty_ui;
    NetBettingState empty;
    empty.log = {"only line"};
    draw_net_betting_panel(empty_ui, empty, out, 0, nullptr, true);
    // With no seats there are no seat rows, so the log starts right at 240 + 64 + 8.
    EXPECT_EQ(find_text(empty_ui.dl, "only line")->y, 240.0f + 64.0f + 8.0f);
    EXPECT_NE(find_text(empty_ui.dl, "Check (C)"), nullptr);  // a seat outside the list owes nothing
}

TEST(NetBettingPanel, ActionsByButtonAndKey) {
    const struct {
        const char* name;
        float x;  // button centre, or -1 for a key
        Key key;
        std::string line;
        ClientMessage msg;
    } cases[] = {
        {"fold button", BX + 55.0f, Key::Unknown, "You folded.", cmsg::Fold{}},
        {"fold key", -1.0f, Key::F, "You folded.", cmsg::Fold{}},
        {"call button", BX + 118.0f + 55.0f, Key::Unknown, "You called 50.", cmsg::CheckCall{}},
        {"call key", -1.0f, Key::C, "You called 50.", cmsg::CheckCall{}},
        {"raise button, empty box", BX + 300.0f + 23.0f, Key::Unknown, "You raised by 100.", cmsg::Raise{100}},
        {"all-in button", BX + 354.0f + 55.0f, Key::Unknown, "You went all-in (900).", cmsg::AllIn{}},
        {"all-in key", -1.0f, Key::A, "You went all-in (900).", cmsg::AllIn{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Ui ui;
        NetBettingState r = my_turn();
        Outbox out;
        if (c.x >= 0.0f) {
            // BOX_Y0 + 18 is the vertical middle of the 36 px controls.
            click(ui, c.x, BOX_Y0 + 18.0f);
        } else {
            press(ui, c.key);
        }
        draw_net_betting_panel(ui, r, out, 0, nullptr, true);
        // Each action sends exactly one message and writes exactly one log line.
        EXPECT_EQ(out, (Outbox{c.msg}));
        EXPECT_EQ(r.log, (std::vector<std::string>{c.line}));
        EXPECT_EQ(r.current_actor, 0);  // the turn moves only with the server
    }
}

TEST(NetBettingPanel, CheckWhenEvenAndTheWholeBankrollWhenShort) {
    Ui ui;
    NetBettingState even = my_turn();
    // With committed equal to the current bet of 100, nothing is owed, so the button reads Check.
    even.players[0].committed = 100;
    Outbox out;
    draw_net_betting_panel(ui, even, out, 0, nullptr, true);
    EXPECT_NE(find_text(ui.dl, "Check (C)"), nullptr);
    press(ui, Key::C);
    draw_net_betting_panel(ui, even, out, 0, nullptr, true);
    EXPECT_EQ(even.log.back(), "You checked.");

    Ui short_ui;
    NetBettingState poor = my_turn();
    // With a bankroll of 30 against 50 owed, the call is clamped to 30.
    poor.players[0].bankroll = 30;
    draw_net_betting_panel(short_ui, poor, out, 0, nullptr, true);
    EXPECT_NE(find_text(short_ui.dl, "Call 30 (C)"), nullptr);
}

TEST(NetBettingPanel, RaiseBoxTakesDigitsAndHoldsTheLetterKeys) {
    Ui ui;
    NetBettingState r = my_turn();
    Outbox out;
    // This click at the box's centre gives the box the keyboard on this frame.
    click(ui, BX + 236.0f + 30.0f, BOX_Y0 + 18.0f);
    draw_net_betting_panel(ui, r, out, 0, nullptr, true);
    EXPECT_TRUE(r.raise_focused);
    type_text(ui, U"123456");
    draw_net_betting_panel(ui, r, out, 0, nullptr, true);
    EXPECT_EQ(r.raise_text, "123456");
    press(ui, Key::Backspace);
    draw_net_betting_panel(ui, r, out, 0, nullptr, true);
    EXPECT_EQ(r.raise_text, "12345");
    // While the box has the keyboard, F, C and A send nothing; the box still reads 12345
    // afterwards.
    for (const Key k : {Key::F, Key::C, Key::A}) {
        press(ui, k);
        draw_net_betting_panel(ui, r, out, 0, nullptr, true);
    }
    EXPECT_TRUE(out.empty());
    EXPECT_NE(find_text(ui.dl, "12345"), nullptr);

    // Clicking Raise sends the typed 12345 rather than the default 100, then empties and unfocuses
    // the box.
    click(ui, BX + 300.0f + 23.0f, BOX_Y0 + 18.0f);  // Raise: leaves the box too
    draw_net_betting_panel(ui, r, out, 0, nullptr, true);
    EXPECT_EQ(out, (Outbox{cmsg::Raise{12345}}));
    EXPECT_EQ(r.log.back(), "You raised by 12345.");
    EXPECT_TRUE(r.raise_text.empty());
    EXPECT_FALSE(r.raise_focused);

    press(ui, Key::F);  // keys act again once the box is left
    draw_net_betting_panel(ui, r, out, 0, nullptr, true);
    EXPECT_EQ(out.back(), ClientMessage{cmsg::Fold{}});
}

// The raise box keeps what was typed, a burst of a frame included; what is no whole number of at
// most six digits is drawn in red and Raise then says why and sends nothing: the server never
// gets another raise than the one typed.
TEST(NetBettingPanel, RaiseSendsWhatWasTypedOrNothingWithAWord) {
    const struct {
        std::u32string typed;
        std::string box;
        std::optional<uint32_t> sent;
        const char* word;
    } cases[] = {
        {U"0.5", "0.5", std::nullopt, "whole chips only"},
        {U"12a34567", "12a34567", std::nullopt, "whole chips only"},
        {U"1234567", "1234567", std::nullopt, "at most 6 digits"},
        {U"250", "250", 250u, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        Ui ui;
        NetBettingState r = my_turn();
        Outbox out;
        click(ui, BX + 236.0f + 30.0f, BOX_Y0 + 18.0f);
        draw_net_betting_panel(ui, r, out, 0, nullptr, true);
        type_text(ui, c.typed);
        draw_net_betting_panel(ui, r, out, 0, nullptr, true);
        EXPECT_EQ(r.raise_text, c.box);
        click(ui, BX + 300.0f + 23.0f, BOX_Y0 + 18.0f);  // Raise
        draw_net_betting_panel(ui, r, out, 0, nullptr, true);
        if (c.sent) {
            EXPECT_EQ(out, (Outbox{cmsg::Raise{*c.sent}}));
            continue;
        }
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(r.log.back(), std::string("Enter a whole number of chips: ") + c.word + ".");
        EXPECT_EQ(r.raise_text, c.box);  // kept, to be mended
        const TextRun* box = nullptr;
        // The box text is found by its x position, BX + 240; the last run at that x wins.
        for (const TextRun& t : ui.dl.texts) box = t.x == BX + 240.0f ? &t : box;
        ASSERT_NE(box, nullptr);
        // fit_text may cut a long entry to 52 px and end it with "...".
        EXPECT_TRUE(box->text == c.box || box->text.ends_with("...")) << box->text;  // cut to the box
        // The drawn text must end within the box's right edge at BX + 296.
        EXPECT_LE(testing_ui::text_extent(ui, *box).right, BX + 236.0f + 60.0f);
        EXPECT_EQ(box->color, to_color8(Color{220.0f / 255.0f, 90.0f / 255.0f, 90.0f / 255.0f, 1.0f}));
    }
}

TEST(NetBettingPanel, EmptyBoxShowsOneHundred) {
    Ui ui;
    NetBettingState r = my_turn();
    Outbox out;
    draw_net_betting_panel(ui, r, out, 0, nullptr, true);
    const TextRun* t = find_text(ui.dl, "100");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->x, BX + 240.0f);
    // The parse runs without drawing: an empty box gives 100 and leading zeros are dropped.
    EXPECT_EQ(raise_amount(""), 100u);
    EXPECT_EQ(raise_amount("000042"), 42u);
}

TEST(NetBettingPanel, WaitingTextsAndTheOverRound) {
    Ui ui;
    NetBettingState r = my_turn();
    // 255 is not the local seat, so the waiting text names it 1-based as P256, and the F key
    // pressed this frame sends nothing.
    r.current_actor = 255;
    Outbox out;
    press(ui, Key::F);
    draw_net_betting_panel(ui, r, out, 0, nullptr, false);
    EXPECT_NE(find_text(ui.dl, "Waiting for P256 to act..."), nullptr);
    EXPECT_TRUE(out.empty());

    Ui over_ui;
    // round_over takes precedence over pregame in the title and also replaces the waiting text.
    r.round_over = true;
    draw_net_betting_panel(over_ui, r, out, 0, nullptr, true);
    EXPECT_NE(find_text(over_ui.dl, "BETTING COMPLETE"), nullptr);
    EXPECT_NE(find_text(over_ui.dl, "Waiting for game to start..."), nullptr);
}

TEST(NetBettingPanel, StartingItemsColumn) {
    Ui ui;
    NetBettingState r = my_turn();
    // Another seat is acting, so only the column and the panel are drawn and no action can fire.
    r.current_actor = 1;
    const std::vector<StartingItem> items = {starting_item_from_wire({2, 1, 0.15f, 0, 3}),
                                             starting_item_from_wire({9, 0, 0.0f, 0, 0})};
    Outbox out;
    draw_net_betting_panel(ui, r, out, 0, &items, true);
    // At 1200 px wide the column starts at min(0.4 × 1200, 480) + 44.
    const float x0 = 480.0f + 44.0f;
    const TextRun* head = find_text(ui.dl, "Starting Items:");
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->x, x0);
    const std::string first = "\u2022 " + items[0].kind.description() + " (Legendary)";
    const TextRun* line = find_text(ui.dl, first);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->y, 44.0f);
    EXPECT_EQ(line->color, to_color8(Color{1.0f, 0.85f, 0.2f, 1.0f}));
    // 950 is seat 0's committed 50 plus its bankroll of 900.
    const TextRun* bankroll = find_text(ui.dl, "Bankroll: 950");
    ASSERT_NE(bankroll, nullptr);
    EXPECT_EQ(bankroll->y, 15.0f * 2 + 48.0f);

    Ui outside;
    // my_id 9 is past both seats, so the bankroll shows 0.
    draw_net_betting_panel(outside, r, out, 9, &items, true);
    EXPECT_NE(find_text(outside.dl, "Bankroll: 0"), nullptr);
}

}  // namespace
}  // namespace quill
