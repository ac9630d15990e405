// The frame of the menu list screens (bots, replays): title, Back and Refresh, and the rows
// scrolled by the mouse wheel.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "platform/ui.h"

namespace quill {

enum class ListScreenAction { None, Back, Refresh };

// Clears to the menu background and draws the title with the Back and Refresh buttons. Escape
// counts as Back; on Back the Refresh button is not drawn (the screen is being left).
ListScreenAction draw_list_screen_top(Ui& ui, std::string_view title);

// Rows of one height from `top` down to the window's bottom edge, shifted up by `scroll`.
struct ScrollList {
    float top = 0.0f;
    float row_h = 0.0f;
    float scroll = 0.0f;
    float bottom = 0.0f;
};

// Moves `scroll` by the wheel (30 px a notch), kept between 0 and what `row_count` rows overhang
// the window, and returns the list to draw.
ScrollList scroll_list(Ui& ui, float& scroll, size_t row_count, float top, float row_h);
// The top edge of row i, wherever it lies.
float row_y(const ScrollList& list, size_t i);
// The top edge of row i, or nothing when the row lies wholly above or below the list.
std::optional<float> row_top(const ScrollList& list, size_t i);
// The first row that is not wholly above the list: a frame lays out rows from there until
// row_top gives nothing, so its cost follows the window's height, not the list's length.
size_t first_row(const ScrollList& list);

// The rows of a list of `row_count` that lie at least partly in view, [first, end): found from
// first_row in as many steps as there are rows in view.
struct RowSpan {
    size_t first = 0;
    size_t end = 0;
};
RowSpan rows_in_view(const ScrollList& list, size_t row_count);

}  // namespace quill
