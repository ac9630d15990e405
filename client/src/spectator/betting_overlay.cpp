// The players' betting round as the feed reports it: round, pot, bet to call and one row per seat.
#include "spectator/betting_overlay.h"

#include "core/strprintf.h"

#include "render/player_colors.h"
#include "spectator/spectator_colors.h"

namespace quill {

namespace {

constexpr Color OVERLAY_BOX_FILL = rgb8(5, 5, 18, 220);
constexpr Color BOX_EDGE{1.0f, 1.0f, 0.3f, 1.0f};
constexpr Color OVERLAY_RULE = rgb8(80, 80, 80, 200);

}  // namespace

const char* betting_action_word(uint8_t status) {
    switch (status) {
        case 1: return "CALLED";
        case 2: return "RAISED";
        case 3: return "FOLDED";
        case 4: return "ALL-IN";
        default: return "waiting";
    }
}

std::string betting_row_text(const SpectatorBettingState& betting, size_t row) {
    SpectatorBettingPlayer p;  // a seat the list does not cover: 0 chips, bet 0, not acted
    if (row < betting.players.size()) p = betting.players[row];
    const char* marker = row == betting.action_index ? ">" : " ";
    return strprintf("%s P%zu  chips: %d  bet: %d  [%s]", marker, row + 1, p.bankroll, p.committed,
                     betting_action_word(p.status));
}

void draw_betting_overlay(Ui& ui, const SpectatorBettingState& betting, size_t rows) {
    const float box_h = static_cast<float>(rows) * 22.0f + 80.0f;
    const float x = ui.width / 2.0f - 170.0f;
    const float y = ui.height - box_h - 90.0f;
    fill_rect(ui.dl, x, y, 340.0f, box_h, OVERLAY_BOX_FILL);
    stroke_rect(ui.dl, x, y, 340.0f, box_h, 2.0f, BOX_EDGE);
    draw_text(ui, strprintf("BETTING ROUND %u  -  POT: %u", betting.round + 1u, betting.pot),
              x + 10.0f, y + 20.0f, 14.0f, BOX_EDGE);
    draw_text(ui, "Current bet to call: " + std::to_string(betting.current_bet), x + 10.0f, y + 40.0f, 13.0f,
              SPECTATOR_GREY);
    draw_line(ui.dl, x + 6.0f, y + 52.0f, x + 334.0f, y + 52.0f, 1.0f, OVERLAY_RULE);
    for (size_t i = 0; i < rows; ++i) {
        const float row_y = y + 74.0f + 22.0f * static_cast<float>(i);
        if (row_y < 0.0f) continue;  // a feed's 255 seats push the box's first rows above the window
        Color c = PLAYER_COLORS[i & 7];
        if (i < betting.players.size() && betting.players[i].status == FOLDED_STATUS) {
            c = Color{c.r * 0.5f, c.g * 0.5f, c.b * 0.5f, 1.0f};
        }
        draw_text(ui, betting_row_text(betting, i), x + 10.0f, row_y, 13.0f, c);
    }
}

}  // namespace quill
