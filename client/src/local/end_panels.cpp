// The panels that tell the local human their seat is out or the match is over, and the
// spectating banner.
#include "local/end_panels.h"

#include <algorithm>

#include "hud/hud_style.h"
#include "hud/top_bar.h"
#include "local/bankrolls.h"
#include "ui/palette.h"
#include "ui/widgets.h"

namespace quill {
namespace {

// The out panels and the game-over panel share this width. Only the out panels use this height.
constexpr float END_PANEL_W = 360.0f;
constexpr float OUT_PANEL_H = 220.0f;
constexpr Color OUT_DIM{0.0f, 0.0f, 0.0f, 140.0f / 255.0f};
constexpr Color GAME_OVER_DIM{0.0f, 0.0f, 0.0f, 0.55f};
constexpr Color GAME_OVER_OUTLINE{0.3f, 0.3f, 0.35f, 1.0f};
constexpr Color GAIN{80.0f / 255.0f, 210.0f / 255.0f, 100.0f / 255.0f, 1.0f};
constexpr Color LOSS{220.0f / 255.0f, 80.0f / 255.0f, 80.0f / 255.0f, 1.0f};
constexpr Color BANNER_FILL{0.0f, 0.0f, 0.0f, 180.0f / 255.0f};
constexpr Color BANNER_TEXT{180.0f / 255.0f, 180.0f / 255.0f, 180.0f / 255.0f, 220.0f / 255.0f};

// Everything that differs between the folded and eliminated panels. The layout is shared.
struct OutPanelStyle {
    Color strip;
    Color outline;
    const char* title;
    Color title_color;
    const char* line;
    const char* spectate_label;
};

// Centred on the window, with the title and line centred on their measured width. The spectate
// button is checked first. When it is clicked, the function returns before the menu button is
// drawn for that frame.
PanelChoice draw_out_panel(Ui& ui, const OutPanelStyle& st) {
    fill_rect(ui.dl, 0.0f, 0.0f, ui.width, ui.height, OUT_DIM);
    const float x = (ui.width - END_PANEL_W) / 2.0f;
    const float y = (ui.height - OUT_PANEL_H) / 2.0f;
    fill_rect(ui.dl, x, y, END_PANEL_W, OUT_PANEL_H, HUD_PANEL_FILL);
    fill_rect(ui.dl, x, y, END_PANEL_W, 5.0f, st.strip);
    stroke_rect(ui.dl, x, y, END_PANEL_W, OUT_PANEL_H, 2.0f, st.outline);
    draw_text(ui, st.title, x + END_PANEL_W / 2.0f - measure_text(ui, st.title, 38.0f).width / 2.0f, y + 58.0f, 38.0f,
              st.title_color);
    draw_text(ui, st.line, x + END_PANEL_W / 2.0f - measure_text(ui, st.line, 14.0f).width / 2.0f, y + 82.0f, 16.0f,
              TEXT_DIM);
    if (draw_menu_button(ui, st.spectate_label, x + 60.0f, y + 105.0f, 240.0f, 42.0f)) return PanelChoice::Spectate;
    if (draw_menu_button(ui, "Return to Menu", x + 60.0f, y + 158.0f, 240.0f, 42.0f)) return PanelChoice::ReturnToMenu;
    return PanelChoice::None;
}

// Right-aligned: the text starts its measured width to the left of `right`, so every line ends at
// the same x.
void draw_right_aligned(Ui& ui, const std::string& text, float right, float baseline, float size, Color c) {
    draw_text(ui, text, right - measure_text(ui, text, size).width, baseline, size, c);
}

}  // namespace

PanelChoice draw_folded_panel(Ui& ui, bool during_match) {
    return draw_out_panel(ui, {rgb255(80, 80, 200), Color{0.2f, 0.2f, 0.4f, 1.0f}, "FOLDED", rgb255(100, 140, 220),
                               during_match ? "You folded during mid-game betting" : "You folded before the game started",
                               "Spectate"});
}

PanelChoice draw_eliminated_panel(Ui& ui) {
    return draw_out_panel(ui, {rgb255(200, 40, 40), Color{0.3f, 0.15f, 0.15f, 1.0f}, "ELIMINATED", rgb255(220, 70, 70),
                               "Your base has been destroyed", "Continue Spectating"});
}

// All formatting comes from format_match_clock.
std::string game_time_text(uint32_t tick) {
    return "Game Time: " + format_match_clock(tick);
}

// A negative change keeps the minus sign from to_string, so only gains need a "+".
std::string credit_change_text(int64_t change) {
    if (change > 0) return "+" + std::to_string(change) + " credits";
    if (change < 0) return std::to_string(change) + " credits";
    return "No change";
}

// The panel is 280 high with bankrolls and 240 without. With a 1200 × 800 window and bankrolls,
// its top is at (800 − 280) / 2 = 260.
bool draw_game_over_panel(Ui& ui, const GameView& view, const SeatMap& seat_map,
                          const std::optional<SessionBankrolls>& bankrolls, uint64_t credit_seat) {
    fill_rect(ui.dl, 0.0f, 0.0f, ui.width, ui.height, GAME_OVER_DIM);
    const float h = bankrolls ? 280.0f : 240.0f;
    const float x = (ui.width - END_PANEL_W) / 2.0f;
    const float y = (ui.height - h) / 2.0f;
    fill_rect(ui.dl, x, y, END_PANEL_W, h, HUD_PANEL_FILL);

    // Maps a game seat to its lobby seat through the seat map when there is one and the seat is in
    // range. Otherwise the game seat itself is used. Titles and colours use this label.
    const auto label_of = [&](uint32_t seat) -> uint64_t {
        return seat_map && seat < seat_map->size() ? (*seat_map)[seat] : seat;
    };
    const auto [result, winner] = view.game_result();
    std::string title = "Draw!";
    Color title_color{1.0f, 1.0f, 1.0f, 1.0f};
    Color strip{0.5f, 0.5f, 0.5f, 1.0f};
    // Any result other than 1 keeps the "Draw!" title and the grey strip. The winner's colour
    // index wraps at eight with `& 7`.
    if (result == 1) {
        const uint64_t label = label_of(winner);
        title = "Player " + std::to_string(label + 1) + " Wins!";
        title_color = strip = PLAYER_COLORS[label & 7];
    }
    fill_rect(ui.dl, x, y, END_PANEL_W, 4.0f, strip);
    stroke_rect(ui.dl, x, y, END_PANEL_W, h, 2.0f, GAME_OVER_OUTLINE);
    const float mid = x + END_PANEL_W / 2.0f;
    draw_text(ui, title, mid - measure_text(ui, title, 32.0f).width / 2.0f, y + 55.0f, 32.0f, title_color);
    const std::string time = game_time_text(view.tick());
    draw_text(ui, time, mid - measure_text(ui, time, 15.0f).width / 2.0f, y + 85.0f, 15.0f, TEXT_DIM);

    const uint32_t n = view.num_players();
    // The columns spread over 280 px. Three seats are 140 apart; four are 93.3 apart, and the last
    // starts at x + 40 + 280. The max with 2 gives a lone seat a divisor of 1 rather than 0.
    const float step = 280.0f / static_cast<float>(std::max<uint32_t>(n, 2) - 1);
    // Also bounded by MAX_PLAYERS, whatever the view reports.
    for (uint32_t p = 0; p < n && p < MAX_PLAYERS; ++p) {
        const float xp = x + 40.0f + static_cast<float>(p) * step;
        const uint64_t label = label_of(p);
        draw_text(ui, "P" + std::to_string(label + 1), xp, y + 110.0f, 16.0f, PLAYER_COLORS[label & 7]);
        const PlayerId seat = static_cast<PlayerId>(p);
        draw_text(ui,
                  "U:" + std::to_string(view.units_owned(seat)) +
                      " B:" + std::to_string(view.buildings_owned(seat)),
                  xp, y + 128.0f, 14.0f, TEXT_DIM);
        draw_text(ui, "H:" + std::to_string(view.player_resources(seat)), xp, y + 144.0f, 14.0f, TEXT_DIM);
    }

    if (bankrolls) {
        // The chips of the human's lobby seat, or 0 when that seat is outside the bankroll list.
        // 10450 chips give d = +450, shown in green, and "Balance: 10450".
        const uint32_t chips = credit_seat < bankrolls->chips.size() ? bankrolls->chips[credit_seat] : 0;
        const int64_t d = int64_t{chips} - STARTING_CHIPS;
        draw_text(ui, "Your credits:", x + 20.0f, y + 172.0f, 15.0f, TEXT_DIM);
        const Color c = d > 0 ? GAIN : d < 0 ? LOSS : TEXT_DIM;
        draw_right_aligned(ui, credit_change_text(d), x + 340.0f, y + 172.0f, 15.0f, c);
        draw_right_aligned(ui, "Balance: " + std::to_string(STARTING_CHIPS + d), x + 340.0f, y + 190.0f, 13.0f,
                           TEXT_DIM);
    }
    // The button is always 65 px above the panel's bottom edge, whichever height was chosen.
    return draw_menu_button(ui, "Return to Menu", x + 70.0f, y + h - 65.0f, 220.0f, 44.0f);
}

// Centred horizontally, on a dark strip that reaches 8 px past the measured text on each side.
void draw_spectating_banner(Ui& ui) {
    const std::string text = "SPECTATING  \u2014  Press ESC to return to menu";
    const float w = measure_text(ui, text, 14.0f).width;
    const float x = (ui.width - w) / 2.0f;
    fill_rect(ui.dl, x - 8.0f, 40.0f, w + 16.0f, 20.0f, BANNER_FILL);
    draw_text(ui, text, x, 54.0f, 16.0f, BANNER_TEXT);
}

// Sits 188 px above the window's bottom edge. A failed save turns the text red.
void draw_replay_save_line(Ui& ui, const std::string& text, bool failed) {
    const float w = measure_text(ui, text, 14.0f).width;
    const float x = (ui.width - w) / 2.0f;
    const float y = ui.height - 160.0f - 28.0f;
    fill_rect(ui.dl, x - 8.0f, y, w + 16.0f, 20.0f, BANNER_FILL);
    draw_text(ui, text, x, y + 15.0f, 14.0f, failed ? LOSS : BANNER_TEXT);
}

}  // namespace quill
