// The result panel: bet rows, the net line, the empty cases and the one request.
#include "network/net_result_panel.h"

#include <gtest/gtest.h>

#include "network/net_draw.h"
#include "ui/player_labels.h"
#include "ui/ui_test_support.h"

namespace quill {
namespace {

using testing_ui::find_text;

const std::vector<std::string> LABELS = collect_player_labels(0, 2);

TEST(NetResultPanel, RowsNetAndColours) {
    Ui ui;  // 1200 x 800: panel at (380, 240)
    ResultBets bets{true, {{1, 50, 120, true}, {5, 200, 0, false}}};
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

TEST(NetResultPanel, NetOfZeroIsGreenWithAPlus) {
    Ui ui;
    draw_net_result_panel(ui, "Draw!", LABELS, ResultBets{true, {{0, 50, 50, true}}});
    const TextRun* net = find_text(ui.dl, "+0");
    ASSERT_NE(net, nullptr);
    EXPECT_EQ(net->color, to_color8(rgb255(80, 220, 120)));
}

TEST(NetResultPanel, WithoutBetsOnlyARequestShowsTheEmptyLine) {
    for (const bool requested : {false, true}) {
        SCOPED_TRACE(requested);
        Ui ui;
        draw_net_result_panel(ui, "Abandoned", LABELS, ResultBets{requested, {}});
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

TEST(RequestBetsOnce, OnlyWithAMatchIdAndNeverTwice) {
    int calls = 0;
    const auto fetch = [&] {
        calls += 1;
        return std::vector<NetBetRecord>{};
    };
    ResultBets none;
    request_bets_once(none, "", fetch);
    EXPECT_FALSE(none.requested);
    ResultBets some;
    request_bets_once(some, "m1", fetch);
    request_bets_once(some, "m1", fetch);
    EXPECT_TRUE(some.requested);
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace quill
