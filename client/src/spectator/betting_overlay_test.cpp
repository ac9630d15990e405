// The players' betting round overlay.
#include "spectator/betting_overlay.h"

#include <gtest/gtest.h>

#include "render/player_colors.h"
#include "ui/ui_test_support.h"

namespace quill {
namespace {

using testing_ui::find_text;

// Only the players and the seat to act vary; round 0, pot 450 and bet 200 are fixed, so the title
// reads "BETTING ROUND 1  -  POT: 450".
SpectatorBettingState round_of(std::vector<SpectatorBettingPlayer> players, uint8_t to_act) {
    SpectatorBettingState b;
    b.round = 0;
    b.pot = 450;
    b.current_bet = 200;
    b.action_index = to_act;
    b.players = std::move(players);
    return b;
}

TEST(BettingOverlay, RowsMarkerAndWords) {
    // Each player is {chips, bet, status}; to_act 1 puts ">" on P2, and a fifth row asked for lies
    // past the four players.
    const SpectatorBettingState b = round_of({{9800, 200, 2}, {9900, 100, 0}, {10000, 0, 3}, {0, 9000, 7}}, 1);
    const struct {
        size_t row;
        const char* want;
    } cases[] = {
        {0, "  P1  chips: 9800  bet: 200  [RAISED]"},
        {1, "> P2  chips: 9900  bet: 100  [waiting]"},
        {2, "  P3  chips: 10000  bet: 0  [FOLDED]"},
        {3, "  P4  chips: 0  bet: 9000  [waiting]"},  // status 7 has no word of its own
        {4, "  P5  chips: 0  bet: 0  [waiting]"},     // past the players list
    };
    // Streaming the row names the failing case.
    for (const auto& c : cases) EXPECT_EQ(betting_row_text(b, c.row), c.want) << c.row;
    EXPECT_STREQ(betting_action_word(1), "CALLED");
    EXPECT_STREQ(betting_action_word(4), "ALL-IN");
}

TEST(BettingOverlay, BoxTitleAndFoldedRowsHalved) {
    Ui ui;
    // Seat 9 lies beyond the three rows drawn, so no row carries ">".
    const SpectatorBettingState b = round_of({{9800, 200, 1}, {9900, 100, 3}}, 9);  // nobody marked
    draw_betting_overlay(ui, b, 3);
    // box_h = 66 + 80 = 146; with the 1200 × 800 Ui the test assumes, x = 430 and y = 800 − 146 −
    // 90 = 564.
    const float box_h = 3 * 22.0f + 80.0f;
    const float x = 600.0f - 170.0f;
    const float y = 800.0f - box_h - 90.0f;
    EXPECT_EQ(testing_ui::shapes_at(ui.dl, ShapeKind::Rect, x, y, 340.0f, box_h).size(), 1u);

    const TextRun* title = find_text(ui.dl, "BETTING ROUND 1  -  POT: 450");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->x, x + 10.0f);
    EXPECT_EQ(title->y, y + 20.0f);
    ASSERT_NE(find_text(ui.dl, "Current bet to call: 200"), nullptr);

    const TextRun* p1 = find_text(ui.dl, "  P1  chips: 9800  bet: 200  [CALLED]");
    const TextRun* p2 = find_text(ui.dl, "  P2  chips: 9900  bet: 100  [FOLDED]");
    const TextRun* p3 = find_text(ui.dl, "  P3  chips: 0  bet: 0  [waiting]");
    ASSERT_TRUE(p1 && p2 && p3);
    // Row 2 sits two 22-px steps below the first row at y + 74.
    EXPECT_EQ(p3->y, y + 74.0f + 44.0f);
    EXPECT_EQ(p1->color, to_color8(PLAYER_COLORS[0]));
    const Color red = PLAYER_COLORS[1];
    // P2 folded, so its seat colour, PLAYER_COLORS[1], comes at half strength with alpha 1.
    EXPECT_EQ(p2->color, to_color8(Color{red.r * 0.5f, red.g * 0.5f, red.b * 0.5f, 1.0f}));
}

TEST(BettingOverlay, SeatColoursWrapAfterEight) {
    Ui ui;
    // With no players every row reads 0 chips; row 8 (P9) takes PLAYER_COLORS[8 & 7], which is
    // PLAYER_COLORS[0].
    draw_betting_overlay(ui, round_of({}, 0), 10);
    const TextRun* p9 = find_text(ui.dl, "  P9  chips: 0  bet: 0  [waiting]");
    ASSERT_NE(p9, nullptr);
    EXPECT_EQ(p9->color, to_color8(PLAYER_COLORS[0]));
}

// A feed may name 255 seats: the box then reaches far above the window, and only the rows
// inside it are laid out.
TEST(BettingOverlay, RowsAboveTheWindowAreNotDrawn) {
    Ui ui;  // 800 px high: the box's top at 800 - (255 x 22 + 80) - 90 = -4980, row i at -4906 + 22 i
    draw_betting_overlay(ui, round_of({}, 0), 255);
    // Only row texts hold "chips:", so this counts drawn rows and leaves out the title and bet
    // lines.
    size_t rows = 0;
    for (const TextRun& t : ui.dl.texts) rows += t.text.find("chips:") != std::string::npos ? 1 : 0;
    EXPECT_EQ(rows, 32u);  // rows 223 to 254
    // Row 223 lands at −4906 + 22 × 223 = 0, which is not below zero, so P224 is drawn; row 222 at
    // −22 is skipped.
    EXPECT_NE(find_text(ui.dl, "  P224  chips: 0  bet: 0  [waiting]"), nullptr);
    EXPECT_EQ(find_text(ui.dl, "  P223  chips: 0  bet: 0  [waiting]"), nullptr);
}

}  // namespace
}  // namespace quill
