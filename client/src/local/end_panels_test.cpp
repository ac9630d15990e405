/*
 * Drives the end panels through a test Ui with hover and click, then checks the draw list. The
 * tests cover the folded and eliminated layouts and which button each click returns. They also
 * cover the clock and credit texts, and how the game-over panel reaches lobby seats through the
 * seat map, including the human's bankroll. The window size of 1200 × 800 follows from the
 * centring in the expected positions.
 */
#include "local/end_panels.h"

#include <gtest/gtest.h>

#include "sim/state_test_fixture.h"
#include "ui/ui_test_support.h"
#include "view/local_view.h"

namespace quill {
namespace {

using namespace testing_ui;

// The panel is at ((1200 − 360) / 2, (800 − 220) / 2) = (420, 290), and the title baseline is at
// 290 + 58. The spectate button spans y 395 to 437 and the menu button 448 to 490. The clicks at
// 395 and 470 fall in each one.
TEST(EndPanels, FoldedAndEliminatedLayoutAndButtons) {
    const struct { bool folded; const char* title; const char* line; Color8 strip; const char* spectate; } cases[] = {
        {true, "FOLDED", "You folded during mid-game betting", {80, 80, 200, 255}, "Spectate"},
        {false, "ELIMINATED", "Your base has been destroyed", {200, 40, 40, 255}, "Continue Spectating"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const auto draw = [&](Ui& ui) { return c.folded ? draw_folded_panel(ui, true) : draw_eliminated_panel(ui); };
        Ui ui;
        // The pointer is parked at the corner first, so the first draw returns None.
        hover(ui, 0, 0);
        EXPECT_EQ(draw(ui), PanelChoice::None);
        const auto strip = shapes_at(ui.dl, ShapeKind::Rect, 420, 290, 360, 5);
        ASSERT_EQ(strip.size(), 1u);
        EXPECT_EQ(strip[0]->color, c.strip);
        ASSERT_NE(find_text(ui.dl, c.title), nullptr);
        EXPECT_EQ(find_text(ui.dl, c.title)->y, 348.0f);
        EXPECT_EQ(find_text(ui.dl, c.line)->size, 16.0f);
        ASSERT_NE(find_text(ui.dl, c.spectate), nullptr);
        click(ui, 480, 395);
        EXPECT_EQ(draw(ui), PanelChoice::Spectate);
        click(ui, 600, 470);
        EXPECT_EQ(draw(ui), PanelChoice::ReturnToMenu);
    }
    Ui ui;
    draw_folded_panel(ui, false);
    EXPECT_NE(find_text(ui.dl, "You folded before the game started"), nullptr);
}

// The clock runs at 24 ticks a second: 1440 ticks is 60 s, and 24 × 61 + 23 rounds down to 61 s.
// Minutes do not wrap at 100.
TEST(EndPanels, GameTimeAndCreditTexts) {
    EXPECT_EQ(game_time_text(1440), "Game Time: 01:00");
    EXPECT_EQ(game_time_text(0), "Game Time: 00:00");
    EXPECT_EQ(game_time_text(24 * 61 + 23), "Game Time: 01:01");
    EXPECT_EQ(game_time_text(24 * 6000), "Game Time: 100:00");
    EXPECT_EQ(credit_change_text(450), "+450 credits");
    EXPECT_EQ(credit_change_text(-300), "-300 credits");
    EXPECT_EQ(credit_change_text(0), "No change");
}

// The seat map {0, 2, 3} sends game seat 1 to lobby seat 2, which shows as "Player 3". Game seat 2
// maps to "P4", drawn at 420 + 40 + 2 × 140.
TEST(EndPanels, GameOverPanelNamesTheWinnerThroughTheSeatMap) {
    GameState s = GameState::new_from_map(test::flat_map({{400, 400}, {2100, 2100}, {400, 2100}}), 3);
    s.game_result = 1;
    s.winner = 1;
    s.tick_count = 1440;
    const SeatMap seats = std::vector<uint64_t>{0, 2, 3};
    std::optional<SessionBankrolls> bankrolls = SessionBankrolls{{10000, 10000, 10450, 9550}, 4};
    Ui ui;
    hover(ui, 0, 0);
    // Credit seat 2 reads bankroll entry 10450, giving +450. Seat 0's entry of 10000 would show
    // "No change".
    EXPECT_FALSE(draw_game_over_panel(ui, LocalGameView(s), seats, bankrolls, 2));
    const TextRun* title = find_text(ui.dl, "Player 3 Wins!");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->color, to_color8(PLAYER_COLORS[2]));
    EXPECT_EQ(title->y, 260.0f + 55.0f);  // (800 - 280) / 2
    EXPECT_NE(find_text(ui.dl, "Game Time: 01:00"), nullptr);
    const TextRun* p4 = find_text(ui.dl, "P4");
    ASSERT_NE(p4, nullptr);
    EXPECT_EQ(p4->x, 420.0f + 40.0f + 280.0f);
    EXPECT_NE(find_text(ui.dl, "U:0 B:8"), nullptr);
    EXPECT_NE(find_text(ui.dl, "H:200"), nullptr);
    // The human plays lobby seat 2: its credits, not seat 0's.
    const TextRun* change = find_text(ui.dl, "+450 credits");
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->color, (Color8{80, 210, 100, 255}));
    EXPECT_NE(find_text(ui.dl, "Balance: 10450"), nullptr);
    // Clicks at y 500, inside the button that spans 260 + 280 − 65 = 475 to 519.
    click(ui, 600, 260 + 280 - 40);
    EXPECT_TRUE(draw_game_over_panel(ui, LocalGameView(s), seats, bankrolls, 2));

    // Result 2 is not a win, so the panel shows "Draw!". Without bankrolls there is no credits
    // block, and the 240-high panel sits at y 280.
    s.game_result = 2;
    hover(ui, 0, 0);
    draw_game_over_panel(ui, LocalGameView(s), seats, std::nullopt, 0);
    EXPECT_NE(find_text(ui.dl, "Draw!"), nullptr);
    EXPECT_EQ(find_text(ui.dl, "Your credits:"), nullptr);
    EXPECT_EQ(shapes_at(ui.dl, ShapeKind::Rect, 420, 280, 360, 240).size(), 1u);  // 240 high without bankrolls
}

// The banner text is drawn at 16 px with the translucent grey 180, 180, 180, 220.
TEST(EndPanels, SpectatingBanner) {
    Ui ui;
    draw_spectating_banner(ui);
    const TextRun* t = find_text(ui.dl, "SPECTATING  \u2014  Press ESC to return to menu");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->y, 54.0f);
    EXPECT_EQ(t->size, 16.0f);
    EXPECT_EQ(t->color, (Color8{180, 180, 180, 220}));
}

}  // namespace
}  // namespace quill
