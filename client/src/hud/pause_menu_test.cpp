/*
 * Tests the pause menu by recording frames with chosen mouse positions and window sizes. It checks
 * which choice a press returns, how many texts were drawn before the menu returned, where each
 * rectangle and label lands in a 1000 x 600 window, and the Resign button's hover fill. The Resign
 * colours are repeated here, so a changed fill in the menu fails the comparison.
 */
#include "hud/pause_menu.h"

#include <gtest/gtest.h>

#include "hud/hud_style.h"
#include "hud/hud_test_support.h"

namespace quill {
namespace {

using namespace hud_test;

constexpr Color RESIGN_FILL{0.25f, 0.1f, 0.1f, 1.0f};
constexpr Color RESIGN_FILL_HOVER{0.4f, 0.15f, 0.15f, 1.0f};

TEST(PauseMenu, AnswersByWhereTheClickLands) {
    // Panel corner at 1200 x 800: (440, 290); Resume (500, 365), Resign (500, 421), both 200 x 44.
    const struct { float x, y; bool press; PauseMenuChoice want; size_t texts; } cases[] = {
        {10, 10, false, PauseMenuChoice::StayOpen, 4},
        {600, 380, false, PauseMenuChoice::StayOpen, 4},  // hovering Resume is no click
        {10, 10, true, PauseMenuChoice::StayOpen, 4},
        {500, 365, true, PauseMenuChoice::Resume, 2},     // edge included; nothing drawn after it
        {700, 409, true, PauseMenuChoice::Resume, 2},
        {500, 421, true, PauseMenuChoice::Resign, 3},     // the hint is skipped
        {700, 465, true, PauseMenuChoice::Resign, 3},
        {700, 466, true, PauseMenuChoice::StayOpen, 4},
        {499, 440, true, PauseMenuChoice::StayOpen, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y << " press " << c.press);
        Ui ui;
        if (c.press) {
            click(ui, c.x, c.y);
        } else {
            hover(ui, c.x, c.y);
        }
        EXPECT_EQ(draw_pause_menu(ui), c.want);
        EXPECT_EQ(ui.dl.texts.size(), c.texts);
    }
}

TEST(PauseMenu, DrawsEveryElementCentredOnTheWindow) {
    Ui ui;
    ui.width = 1000;
    ui.height = 600;
    hover(ui, 0, 0);
    ASSERT_EQ(draw_pause_menu(ui), PauseMenuChoice::StayOpen);
    // (1000 - 320) / 2 = 340 and (600 - 220) / 2 = 190.
    const float px = 340, py = 190;
    EXPECT_EQ(rects_at(ui.dl, 0, 0, 1000, 600), 1u);  // the dimmer
    EXPECT_EQ(rects_at(ui.dl, px, py, 320, 220), 1u);
    EXPECT_EQ(testing_ui::shapes_at(ui.dl, ShapeKind::RectOutline, px, py, 320, 220).size(), 1u);
    EXPECT_EQ(rects_at(ui.dl, px + 60, py + 75, 200, 44), 1u);
    const auto resign = testing_ui::shapes_at(ui.dl, ShapeKind::Rect, px + 60, py + 131, 200, 44);
    ASSERT_EQ(resign.size(), 1u);
    EXPECT_EQ(resign[0]->color, to_color8(RESIGN_FILL));
    const std::vector<std::string> want{"PAUSED", "Resume Game", "Resign", "Press Esc to resume"};
    EXPECT_EQ(texts_of(ui.dl), want);
    const TextRun* title = find_text(ui.dl, "PAUSED");
    EXPECT_FLOAT_EQ(title->x, px + (320 - measure_text(ui, "PAUSED", 28).width) / 2);
    EXPECT_EQ(title->y, py + 45);
    EXPECT_EQ(find_text(ui.dl, "Press Esc to resume")->y, py + 200);
    EXPECT_EQ(find_text(ui.dl, "Resign")->color, to_color8(Color{1.0f, 0.4f, 0.4f, 1.0f}));
}

// (600, 440) lies inside Resign's 500..700 by 421..465, so the hover fill is drawn; without a
// press the menu stays open.
TEST(PauseMenu, ResignLightsUpUnderTheCursor) {
    Ui ui;
    hover(ui, 600, 440);
    draw_pause_menu(ui);
    const auto resign = testing_ui::shapes_at(ui.dl, ShapeKind::Rect, 500, 421, 200, 44);
    ASSERT_EQ(resign.size(), 1u);
    EXPECT_EQ(resign[0]->color, to_color8(RESIGN_FILL_HOVER));
}

}  // namespace
}  // namespace quill
