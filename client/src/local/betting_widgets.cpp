// A seat's line, the raise box and the typed raise of the betting rounds.
#include "local/betting_widgets.h"

#include <charconv>

#include "local/pregame.h"
#include "render/player_colors.h"
#include "screens/palette.h"

namespace quill {
namespace {

constexpr Color YELLOW{1.0f, 1.0f, 0.3f, 1.0f};

}  // namespace

int32_t typed_raise_amount(const std::string& text) {
    int32_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return 100;
    return v;
}

void draw_raise_box(Ui& ui, float x, float y, float h, const std::string& text, bool focused) {
    fill_rect(ui.dl, x, y, RAISE_BOX_W, h, BUTTON_FILL);
    stroke_rect(ui.dl, x, y, RAISE_BOX_W, h, 1.5f, focused ? YELLOW : BUTTON_OUTLINE);
    draw_text(ui, text.empty() ? "100" : text, x + 4.0f, y + 24.0f, 16.0f, TEXT_LIGHT);
}

void draw_betting_seat(Ui& ui, float x, float y, const BettingSeat& seat, uint64_t label) {
    fill_rect(ui.dl, x, y, 12.0f, 12.0f, PLAYER_COLORS[label & 7]);
    const std::string name = seat.is_human ? "You" : "P" + std::to_string(label + 1);
    draw_text(ui, name + ": " + std::to_string(seat.committed) + " (" + std::string(seat_status_text(seat.status)) + ")",
              x + 16.0f, y + 11.0f, 16.0f, seat.status == SeatStatus::Folded ? TEXT_DIM : TEXT_LIGHT);
}

}  // namespace quill
