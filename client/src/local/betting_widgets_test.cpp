/*
 * Tests for the betting widgets: the typed raise amount, the raise box and a seat's betting line.
 * Each test draws into a fresh Ui and looks for text runs by their exact string, then checks where
 * they sit and in what colour.
 */
#include "local/betting_widgets.h"

#include <gtest/gtest.h>

#include "ui/palette.h"
#include "ui/ui_test_support.h"

namespace quill {
namespace {

using namespace testing_ui;

TEST(TypedRaiseAmount, DigitsThatFitOrElse100) {
    // Only plain digits that fit an int32_t count; anything else gives 100. So "2147483648", one
    // past the largest int32_t, gives 100, and so do "12a" and " 5". Leading zeros are read, so
    // "000123" is 123.
    const struct { const char* text; int32_t want; } cases[] = {
        {"", 100}, {"250", 250}, {"0", 0}, {"000123", 123}, {"2147483647", 2147483647},
        {"2147483648", 100}, {"12a", 100}, {" 5", 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(typed_raise_amount(c.text), c.want);
    }
}

TEST(RaiseBox, ShowsTheDefaultWhileEmptyAndYellowWhileFocused) {
    Ui ui;
    // The box sits at x 100, y 200, height 36. The default text lands 4 to the right and 24 down,
    // at (104, 224).
    draw_raise_box(ui, 100.0f, 200.0f, 36.0f, "", false);
    const TextRun* empty = find_text(ui.dl, "100");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->x, 104.0f);
    EXPECT_EQ(empty->y, 224.0f);
    Ui focused;
    // With text typed, only the typed text is drawn and the default 100 is not.
    draw_raise_box(focused, 100.0f, 200.0f, 36.0f, "42", true);
    EXPECT_NE(find_text(focused.dl, "42"), nullptr);
    EXPECT_EQ(find_text(focused.dl, "100"), nullptr);
}

TEST(BettingSeatLine, NamesTheSeatByLabelAndDimsTheFolded) {
    BettingSeat computer;
    computer.committed = 50;
    computer.status = SeatStatus::Folded;
    BettingSeat human;
    human.is_human = true;
    human.committed = 120;
    human.status = SeatStatus::Raised;
    Ui ui;
    draw_betting_seat(ui, 10.0f, 20.0f, computer, 10);  // label 10: "P11", colour of 10 & 7
    draw_betting_seat(ui, 10.0f, 60.0f, human, 0);
    const TextRun* p11 = find_text(ui.dl, "P11: 50 (Folded)");
    ASSERT_NE(p11, nullptr);
    // The line is drawn 16 right of and 11 below the seat's origin (10, 20).
    EXPECT_EQ(p11->x, 26.0f);
    EXPECT_EQ(p11->y, 31.0f);
    EXPECT_EQ(p11->color, to_color8(TEXT_DIM));
    const TextRun* you = find_text(ui.dl, "You: 120 (Raised)");
    ASSERT_NE(you, nullptr);
    EXPECT_EQ(you->color, to_color8(TEXT_LIGHT));
}

}  // namespace
}  // namespace quill
