/*
 * Tests drive the list frame with synthetic input and read back the recorded draw list. The top
 * bar is checked in four cases for the action returned and for whether Refresh was drawn. The
 * scroll test calls scroll_list over several frames on one scroll value, so each wheel step builds
 * on the last. It then checks which rows row_top places and where.
 */
#include "screens/list_screen.h"

#include <gtest/gtest.h>

#include "ui/ui_test_support.h"

namespace quill {
namespace {

using namespace testing_ui;

TEST(ListScreenTop, EscapeOrBackLeavesWithoutRefreshRefreshButtonRefreshes) {
    // The 500,500 clicks land away from both buttons. The Back and Refresh points fall inside
    // their buttons, at 20..100 and 110..210 across and 20..48 down.
    const struct { const char* name; float x, y; bool escape; ListScreenAction want; bool refresh_drawn; } cases[] = {
        {"nothing", 500, 500, false, ListScreenAction::None, true},
        {"Back", 60, 30, false, ListScreenAction::Back, false},
        {"Escape", 500, 500, true, ListScreenAction::Back, false},
        {"Refresh", 150, 30, false, ListScreenAction::Refresh, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Ui ui;
        // Each case clicks, even the Escape one, so only the key separates Escape from the nothing
        // case.
        click(ui, c.x, c.y);
        if (c.escape) press(ui, Key::Escape);
        EXPECT_EQ(draw_list_screen_top(ui, "TITLE"), c.want);
        EXPECT_NE(find_text(ui.dl, "TITLE"), nullptr);
        // Whether Refresh was drawn is read from the draw list, not from the returned action.
        EXPECT_EQ(find_text(ui.dl, "Refresh") != nullptr, c.refresh_drawn);
    }
}

TEST(ScrollList, WheelScrollsWithinTheRowsOverhangAndRowsOutsideAreSkipped) {
    Ui ui;  // 800 high: 20 rows of 40 from 100 overhang by 100
    hover(ui, 0, 0);
    float scroll = 0.0f;
    ui.input.wheel_y = -1.0f;
    // One notch down moves 30 px, well within the 100 px overhang.
    EXPECT_EQ(scroll_list(ui, scroll, 20, 100.0f, 40.0f).scroll, 30.0f);
    ui.input.wheel_y = -100.0f;
    // A huge turn is clamped to the 100 px overhang. This list is kept for the row checks below.
    const ScrollList list = scroll_list(ui, scroll, 20, 100.0f, 40.0f);
    EXPECT_EQ(scroll, 100.0f);
    ui.input.wheel_y = 100.0f;
    // Turning back up past the start is clamped to 0.
    EXPECT_EQ(scroll_list(ui, scroll, 20, 100.0f, 40.0f).scroll, 0.0f);
    ui.input.wheel_y = -1.0f;
    // Three rows of 40 from 100 fit in the window, so max_scroll is 0 even though the scroll
    // begins at 0 and the wheel is turned down.
    EXPECT_EQ(scroll_list(ui, scroll, 3, 100.0f, 40.0f).scroll, 0.0f);  // short list: no scrolling

    // Row i's top is 100 + 40 i - 100; rows wholly above 100 or below 800 are not drawn.
    const struct { size_t row; std::optional<float> want; } rows[] = {
        {0, std::nullopt}, {1, std::nullopt}, {2, 80.0f}, {3, 120.0f}, {19, 760.0f},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.row);
        // With scroll 100, row 1 spans 40..80 and is wholly above top, while row 2 starts at 80
        // and still overlaps it.
        EXPECT_EQ(row_top(list, r.row), r.want);
    }
    // Unscrolled, row 17 spans 780..820 and overlaps the bottom at 800.
    EXPECT_EQ(row_top(ScrollList{100.0f, 40.0f, 0.0f, 800.0f}, 17), 780.0f);
    // Row 18 starts at 820, past the bottom.
    EXPECT_EQ(row_top(ScrollList{100.0f, 40.0f, 0.0f, 800.0f}, 18), std::nullopt);
}

}  // namespace
}  // namespace quill
