// The mid-match betting round's panel: seats, log, the human's controls, the computer seats'
// turns and the closing click.
#include "local/midgame_round_panel.h"

#include <algorithm>
#include <string>

#include "hud/hud_style.h"
#include "local/betting_widgets.h"
#include "local/midgame_round.h"
#include "local/pregame.h"
#include "ui/palette.h"

namespace quill {
namespace {

// Alpha 0.75 dims the match behind the panel.
constexpr Color ROUND_DIM{0.0f, 0.0f, 0.0f, 0.75f};
constexpr Color PANEL_OUTLINE{0.5f, 0.4f, 0.1f, 1.0f};
// Only the newest five log lines are drawn.
constexpr size_t LOG_LINES = 5;

// Text centred on cx by its width measured at `measure_size`, drawn at `size`.
void centred_on(Ui& ui, const std::string& text, float cx, float baseline, float size, float measure_size, Color c) {
    // The width is measured at measure_size but the text is drawn at size. So the text is centred
    // as if it were measure_size.
    draw_text(ui, text, cx - measure_text(ui, text, measure_size).width / 2.0f, baseline, size, c);
}

void draw_seats_and_log(const InGameBettingRoundState& r, Ui& ui, float x, float y, float w) {
    const BettingState& round = r.betting;
    const size_t n = round.seats.size();
    // At least one column, so no seats never divides by zero. Six seats give 4 columns and 2 rows.
    const size_t columns = std::max<size_t>(std::min<size_t>(n, 4), 1);
    const float column_w = (w - 24.0f) / static_cast<float>(columns);
    for (size_t i = 0; i < n; ++i) {
        const BettingSeat& seat = round.seats[i];
        // Labels with the lobby seat, or with the round index when no lobby seat is listed.
        const uint64_t label = i < r.lobby_seats.size() ? r.lobby_seats[i] : i;
        const float sx = x + 12.0f + static_cast<float>(i % columns) * column_w;
        const float sy = y + 80.0f + static_cast<float>(i / columns) * 28.0f;
        draw_betting_seat(ui, sx, sy, seat, label);
    }
    const size_t rows = (n + columns - 1) / columns;
    const size_t first = r.log.size() > LOG_LINES ? r.log.size() - LOG_LINES : 0;
    for (size_t k = first; k < r.log.size(); ++k) {
        const float baseline = y + 80.0f + static_cast<float>(rows) * 28.0f + 10.0f + 16.0f * static_cast<float>(k - first);
        draw_text(ui, r.log[k], x + 12.0f, baseline, 15.0f, TEXT_DIM);
    }
}

}  // namespace

void run_betting_round_panel(InGameState& s, std::optional<SessionBankrolls>& bankrolls, Ui& ui) {
    if (!s.betting_round) return;
    InGameBettingRoundState& r = *s.betting_round;
    const float sw = ui.width;
    const float sh = ui.height;
    const float cx = sw / 2.0f;
    fill_rect(ui.dl, 0.0f, 0.0f, sw, sh, ROUND_DIM);
    // On a 1000 x 800 screen the panel is 700 x 600 at (150, 100).
    const float w = std::clamp(0.7f * sw, 500.0f, 900.0f);
    const float h = std::clamp(0.75f * sh, 400.0f, 700.0f);
    const float x = (sw - w) / 2.0f;
    const float y = (sh - h) / 2.0f;
    fill_rect(ui.dl, x, y, w, h, HUD_PANEL_FILL);
    stroke_rect(ui.dl, x, y, w, h, 2.0f, PANEL_OUTLINE);
    const std::string title = "MID-GAME BETTING";
    draw_text(ui, title, cx - measure_text(ui, title, 28.0f).width / 2.0f, y + 36.0f, 28.0f, HIGHLIGHT_YELLOW);
    centred_on(ui, round_pot_line(r.betting, s.pots), cx, y + 62.0f, 15.0f, 14.0f, HIGHLIGHT_YELLOW);
    draw_seats_and_log(r, ui, x, y, w);

    const float ya = y + h - 60.0f;
    // Both flags are read before anything acts this frame. So whether a computer steps, and
    // whether the round may close, depend on the state at the frame's start.
    const bool was_over = r.betting.round_over;
    const bool human_at_start = human_to_act(r.betting);
    if (human_at_start) {
        draw_human_bet_controls(ui, r.betting, r.log, r.raise_text, r.raise_focused, cx, ya, false);
    } else if (!was_over) {
        centred_on(ui, "Waiting for P" + std::to_string(r.betting.to_act + 1) + " to act...", cx, ya + 22.0f, 20.0f,
                   18.0f, TEXT_DIM);
    }
    // Skipped when the frame began with the human to act, so a human action this frame is never
    // followed by a computer action in the same frame.
    if (!was_over && !human_at_start) step_round_computer(r, s.game, ui.frame_time);
    if (!r.betting.round_over) return;

    centred_on(ui, "Betting complete! Click or press Enter to resume game...", cx, ya + 22.0f, 18.0f, 16.0f,
               HIGHLIGHT_YELLOW);
    // The press or key that ended the round does not also close it.
    if (!was_over) return;
    // The timer, last set to 0.5 by a computer action, keeps falling after the round ends. The
    // round closes once it reaches ROUND_CLOSE_TIMER, or earlier on a left press or Enter.
    r.think_timer -= ui.frame_time;
    if (r.think_timer <= ROUND_CLOSE_TIMER || mouse_pressed(ui, MouseButton::Left) || key_pressed(ui, Key::Enter))
        close_betting_round(s, bankrolls);
}

}  // namespace quill
