/*
 * Checks the three buttons from input frames built by hand. A click counts only on the frame the
 * left button goes down, with the cursor inside the rectangle or on its edge. The tests also check
 * the fill and outline colours for hover and active, and where the labels and hotkeys land as
 * measured.
 */
#include "ui/widgets.h"

#include <gtest/gtest.h>

#include "ui/palette.h"
#include "ui/ui_test_support.h"

namespace quill {
namespace {

using namespace testing_ui;

TEST(ButtonClick, EdgesCountOnePixelOutsideDoesNot) {
    // The rectangle runs from 100 to 400 in x and from 100 to 150 in y. All four corners count,
    // while one pixel, or even half a pixel, outside does not.
    const struct { float x, y; bool want; } cases[] = {
        {100, 100, true}, {400, 150, true}, {400, 100, true}, {100, 150, true}, {250, 125, true},
        {99, 120, false}, {401, 120, false}, {250, 99, false}, {250, 151, false}, {99.5f, 100, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
        // A fresh Ui for each case, so no input state carries over from the previous case.
        Ui ui;
        // Each button call gets its own click frame, because click() resets the draw list and the
        // input edges.
        click(ui, c.x, c.y);
        EXPECT_EQ(draw_menu_button(ui, "Go", 100, 100, 300, 50), c.want);
        click(ui, c.x, c.y);
        EXPECT_EQ(draw_menu_button_active(ui, "Go", true, 100, 100, 300, 50), c.want);
        click(ui, c.x, c.y);
        EXPECT_EQ(draw_button(ui, "Go", std::nullopt, false, 100, 100, 300, 50), c.want);
    }
}

TEST(ButtonClick, OnlyTheFrameTheLeftButtonGoesDown) {
    Ui ui;
    click(ui, 150, 120);
    EXPECT_TRUE(draw_menu_button(ui, "Go", 100, 100, 300, 50));
    hover(ui, 150, 120);  // still held: no second click
    EXPECT_TRUE(mouse_down(ui, MouseButton::Left));
    EXPECT_FALSE(draw_menu_button(ui, "Go", 100, 100, 300, 50));
    hover(ui, 150, 120);
    // Releasing the button is not a press, so it does not click.
    release_button(ui.input, MouseButton::Left);
    EXPECT_FALSE(draw_menu_button(ui, "Go", 100, 100, 300, 50));
    hover(ui, 150, 120);
    // Only the left button clicks; a right press over the button returns false.
    press_button(ui.input, MouseButton::Right);
    EXPECT_FALSE(draw_menu_button(ui, "Go", 100, 100, 300, 50));
}

TEST(MenuButton, ColoursFollowTheCursor) {
    Ui ui;
    hover(ui, 0, 0);
    draw_menu_button(ui, "Go", 100, 100, 300, 50);
    // Exactly one filled rectangle must sit at the button's coordinates.
    ASSERT_EQ(shapes_at(ui.dl, ShapeKind::Rect, 100, 100, 300, 50).size(), 1u);
    EXPECT_EQ(shapes_at(ui.dl, ShapeKind::Rect, 100, 100, 300, 50)[0]->color, to_color8(BUTTON_FILL));
    const auto outline = shapes_at(ui.dl, ShapeKind::RectOutline, 100, 100, 300, 50);
    ASSERT_EQ(outline.size(), 1u);
    EXPECT_EQ(outline[0]->color, to_color8(BUTTON_OUTLINE));
    // The fifth parameter of an outline shape is its line width.
    EXPECT_EQ(outline[0]->p[4], 1.5f);

    // (400, 150) is the bottom-right corner, which counts as over the button.
    hover(ui, 400, 150);
    draw_menu_button(ui, "Go", 100, 100, 300, 50);
    EXPECT_EQ(shapes_at(ui.dl, ShapeKind::Rect, 100, 100, 300, 50)[0]->color, to_color8(BUTTON_FILL_HOVER));
    EXPECT_EQ(shapes_at(ui.dl, ShapeKind::RectOutline, 100, 100, 300, 50)[0]->color,
              to_color8(BUTTON_OUTLINE_HIGHLIGHT));
}

TEST(MenuButton, LabelCentredAsMeasuredAtItsSize) {
    Ui ui;
    hover(ui, 0, 0);
    draw_menu_button(ui, "Singleplayer", 450, 336, 300, 50);
    const TextRun* t = find_text(ui.dl, "Singleplayer");
    ASSERT_NE(t, nullptr);
    const TextDimensions d = measure_text(ui, "Singleplayer", 20);
    EXPECT_EQ(t->size, 20.0f);
    // The label's x is the box's left plus half of the width left over after the measured text
    // width.
    EXPECT_EQ(t->x, 450.0f + (300.0f - d.width) / 2.0f);
    EXPECT_EQ(t->y, 336.0f + (50.0f + d.offset_y) / 2.0f);
    EXPECT_EQ(t->color, to_color8(TEXT_LIGHT));

    hover(ui, 0, 0);
    // The active variant measures at size 16, so its vertical placement uses the 16-size offset.
    draw_menu_button_active(ui, "Standard", false, 10, 20, 200, 40);
    const TextDimensions d16 = measure_text(ui, "Standard", 16);
    ASSERT_NE(find_text(ui.dl, "Standard"), nullptr);
    EXPECT_EQ(find_text(ui.dl, "Standard")->size, 16.0f);
    EXPECT_EQ(find_text(ui.dl, "Standard")->y, 20.0f + (40.0f + d16.offset_y) / 2.0f);
}

TEST(MenuButtonActive, ActiveLookWinsOverHover) {
    // The rectangle spans x 10–210 and y 20–60, so an mx of 50 is inside and an mx of 0 is
    // outside, with y fixed at 30.
    const struct { bool active; float mx; Color fill; Color outline; } cases[] = {
        {true, 0, MENU_BUTTON_FILL_ACTIVE, BUTTON_OUTLINE_HIGHLIGHT},
        {true, 50, MENU_BUTTON_FILL_ACTIVE, BUTTON_OUTLINE_HIGHLIGHT},
        {false, 50, BUTTON_FILL_HOVER, BUTTON_OUTLINE_HIGHLIGHT},
        {false, 0, BUTTON_FILL, BUTTON_OUTLINE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.active << " " << c.mx);
        Ui ui;
        hover(ui, c.mx, 30);
        draw_menu_button_active(ui, "X", c.active, 10, 20, 200, 40);
        EXPECT_EQ(shapes_at(ui.dl, ShapeKind::Rect, 10, 20, 200, 40)[0]->color, to_color8(c.fill));
        EXPECT_EQ(shapes_at(ui.dl, ShapeKind::RectOutline, 10, 20, 200, 40)[0]->color, to_color8(c.outline));
    }
}

TEST(PanelButton, LayoutWithAndWithoutHotkey) {
    Ui ui;
    hover(ui, 15, 25);
    // Active with the cursor inside: the active fill wins over hover.
    draw_button(ui, "Halt", "H", true, 10, 20, 120, 30);
    EXPECT_EQ(shapes_at(ui.dl, ShapeKind::Rect, 10, 20, 120, 30)[0]->color, to_color8(BUTTON_FILL_ACTIVE));
    const auto outline = shapes_at(ui.dl, ShapeKind::RectOutline, 10, 20, 120, 30);
    ASSERT_EQ(outline.size(), 1u);
    EXPECT_EQ(outline[0]->color, to_color8(BUTTON_OUTLINE));  // never highlighted
    EXPECT_EQ(outline[0]->p[4], 1.0f);
    const TextRun* key = find_text(ui.dl, "H");
    ASSERT_NE(key, nullptr);
    // The hotkey sits at x + 4 = 14 and y + 13 = 33.
    EXPECT_EQ(key->x, 14.0f);
    EXPECT_EQ(key->y, 33.0f);
    EXPECT_EQ(key->size, 11.0f);
    EXPECT_EQ(key->color, to_color8(TEXT_DIM));
    const TextRun* label = find_text(ui.dl, "Halt");
    ASSERT_NE(label, nullptr);
    // The label sits at x + 20 = 30, with its baseline at 20 + 30 / 2 + 5 = 40.
    EXPECT_EQ(label->x, 30.0f);
    EXPECT_EQ(label->y, 40.0f);
    EXPECT_EQ(label->size, 15.0f);

    hover(ui, 15, 25);
    draw_button(ui, "Halt", std::nullopt, false, 10, 20, 120, 30);
    EXPECT_EQ(shapes_at(ui.dl, ShapeKind::Rect, 10, 20, 120, 30)[0]->color, to_color8(BUTTON_FILL_HOVER));
    // Without a hotkey the label moves to x + 6 = 16, and only that one text is drawn.
    EXPECT_EQ(find_text(ui.dl, "Halt")->x, 16.0f);
    EXPECT_EQ(ui.dl.texts.size(), 1u);
}

}  // namespace
}  // namespace quill
