// The frame of the menu list screens: title, Back and Refresh, and the wheel-scrolled rows.
#include "screens/list_screen.h"

#include <algorithm>

#include "ui/centred_text.h"
#include "ui/palette.h"
#include "ui/widgets.h"

namespace quill {

// The || stops at a pressed Escape, so that frame draws neither Back nor, after the early return,
// Refresh; the test only checks that Refresh is missing.
ListScreenAction draw_list_screen_top(Ui& ui, std::string_view title) {
    clear_background(ui, MENU_BACKGROUND);
    draw_centred_text(ui, title, 55.0f, 32.0f, TEXT_LIGHT);
    if (key_pressed(ui, Key::Escape) || draw_menu_button(ui, "Back", 20.0f, 20.0f, 80.0f, 28.0f))
        return ListScreenAction::Back;
    if (draw_menu_button(ui, "Refresh", 110.0f, 20.0f, 100.0f, 28.0f)) return ListScreenAction::Refresh;
    return ListScreenAction::None;
}

ScrollList scroll_list(Ui& ui, float& scroll, size_t row_count, float top, float row_h) {
    const float bottom = ui.height;
    // The rows' total height past the space from top to the window's bottom. For example, 20 rows
    // of 40 from 100 in an 800-high window give 800 - 700 = 100. A list that fits gives 0, so it
    // never scrolls.
    const float max_scroll = std::max(0.0f, row_h * static_cast<float>(row_count) - (bottom - top));
    // A wheel turned down gives a negative wheel_y, which scrolls down: one notch of -1 adds 30
    // px.
    scroll = std::clamp(scroll - 30.0f * ui.input.wheel_y, 0.0f, max_scroll);
    return ScrollList{top, row_h, scroll, bottom};
}

float row_y(const ScrollList& list, size_t i) { return list.top + list.row_h * static_cast<float>(i) - list.scroll; }

std::optional<float> row_top(const ScrollList& list, size_t i) {
    const float y = row_y(list, i);
    // Rows touching an edge still count. With top 100, row_h 40 and scroll 0, row 17 starts at 780
    // and is in, while row 18 starts at 820 and is out.
    if (y > list.bottom || y + list.row_h < list.top) return std::nullopt;
    return y;
}

size_t first_row(const ScrollList& list) {
    // A zero or negative row height, or no scroll, starts at row 0.
    if (list.row_h <= 0.0f || list.scroll <= 0.0f) return 0;
    const size_t guess = static_cast<size_t>(list.scroll / list.row_h);
    // Float rounding may put the guess one row off either way.
    size_t i = guess > 0 ? guess - 1 : 0;
    while (list.top + list.row_h * static_cast<float>(i) - list.scroll + list.row_h < list.top) ++i;
    return i;
}

RowSpan rows_in_view(const ScrollList& list, size_t row_count) {
    RowSpan span;
    // Clamped so that a scroll reaching past the list gives an empty span, not one whose first row
    // is beyond row_count.
    span.first = std::min(first_row(list), row_count);
    span.end = span.first;
    while (span.end < row_count && row_top(list, span.end)) ++span.end;
    return span;
}

}  // namespace quill
