// Starting-item mulligan and pre-game betting before a local match.
#include "screens/betting_lobby.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "hud/item_card.h"
#include "local/betting_widgets.h"
#include "local/match_build.h"
#include "render/player_colors.h"
#include "screens/app_state.h"
#include "ui/centred_text.h"
#include "ui/minimap_terrain.h"
#include "ui/palette.h"
#include "ui/widgets.h"

namespace quill {
namespace {

constexpr Color BETTING_LOBBY_FILL{0.1f, 0.1f, 0.12f, 0.8f};
constexpr Color MINIMAP_FILL{0.078f, 0.098f, 0.078f, 1.0f};

// Shows the presented seat's starting cards in a row, 102 px apart starting 249 px left of centre,
// so card 2 sits at x 555 when cx is 600. Clicking a card toggles its reroll mark. The loop stops
// at the shorter of the seat's cards and s.selected. A seat without cards still gets the header,
// the total and the button.
void draw_mulligan(BettingLobbyState& s, Ui& ui) {
    const float cx = ui.width / 2.0f;
    const float sh = ui.height;
    draw_centred_text(ui, "MULLIGAN PHASE", 40.0f, 32.0f, TEXT_LIGHT);
    draw_centred_text(ui, "Select up to 2 cards to reroll. Cost: 100\u2b21 each (goes to pot).", 70.0f, 16.0f, TEXT_DIM);
    const size_t seat = presented_seat(s);
    if (seat < s.items.size()) {
        for (size_t i = 0; i < s.items[seat].size() && i < s.selected.size(); ++i) {
            const StartingItemCard& card = s.items[seat][i];
            if (draw_item_card(ui, card.first, static_cast<uint8_t>(card.second), s.selected[i], cx - 249.0f + 102.0f * static_cast<float>(i),
                               sh / 2.0f - 85.0f)) {
                toggle_reroll_mark(s, i);
            }
        }
    }
    // k counts the marked cards, and the cost shown is 100 per card, so two marks read 200.
    const int k = static_cast<int>(std::count(s.selected.begin(), s.selected.end(), true));
    draw_centred_text(ui, "Selected: " + std::to_string(k) + "/2  |  Cost: " + std::to_string(100 * k) + "\u2b21",
                 sh / 2.0f + 65.0f, 18.0f, HIGHLIGHT_YELLOW);
    const std::string label = k > 0 ? "Reroll " + std::to_string(k) + " card(s) & Continue" : "Accept (Keep All)";
    // The button's effect, finish_mulligan, shows only on a later frame, since this function
    // returns nothing.
    if (draw_menu_button(ui, label, cx - 130.0f, sh / 2.0f + 95.0f, 260.0f, 38.0f)) finish_mulligan(s);
}

// Draws an m x m panel at (20, 60) and scales the map into it by sx = m / width and sy = m /
// height. A map with zero or negative size gets only the empty panel, which also avoids dividing
// by zero.
void draw_minimap(const BettingLobbyState& s, Ui& ui, float m, size_t own) {
    constexpr float X0 = 20.0f;
    constexpr float Y0 = 60.0f;
    fill_rect(ui.dl, X0, Y0, m, m, MINIMAP_FILL);
    stroke_rect(ui.dl, X0, Y0, m, m, 1.5f, BUTTON_OUTLINE);
    const GameMap& map = s.map;
    if (map.width <= 0.0f || map.height <= 0.0f) return;
    const float sx = m / map.width;
    const float sy = m / map.height;
    draw_minimap_terrain(ui, map, X0, Y0, sx, sy);
    if (own < map.bases.size()) {
        const float bx = X0 + map.bases[own].x * sx;
        const float by = Y0 + map.bases[own].y * sy;
        // own & 7 keeps the colour index in 0..7, while the label uses the unmasked seat number.
        Color c = PLAYER_COLORS[own & 7];
        fill_circle(ui.dl, bx, by, 8.0f, c);
        c.a = 0.5f;
        stroke_circle(ui.dl, bx, by, 20.0f, 1.5f, c);
        draw_text(ui, "P" + std::to_string(own + 1), bx + 24.0f, by + 5.0f, 14.0f, TEXT_LIGHT);
    }
    for (const ResourceNode& n : map.resource_nodes) {
        // t = (richness - 0.5) / 1.5 clamped to [0, 1], so 0.5 or less gives 0, 1.25 gives 0.5 and
        // 2 or more gives 1. t shifts the dot's green and blue, while the radius 1.5 + 1.5 *
        // richness is not clamped.
        const float t = std::clamp((n.richness - 0.5f) / 1.5f, 0.0f, 1.0f);
        fill_circle(ui.dl, X0 + n.pos.x * sx, Y0 + n.pos.y * sy, 1.5f + 1.5f * n.richness,
                    Color{1.0f, 0.7f + 0.3f * t, 0.4f * t, 0.85f});
    }
}

void draw_own_column(const BettingLobbyState& s, Ui& ui, float m, size_t own) {
    const float x = m + 40.0f;
    draw_text(ui, "YOUR POSITION", x, 80.0f, 20.0f, TEXT_LIGHT);
    std::string where = "??";
    if (own < s.map.bases.size()) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.0f, %.0f", static_cast<double>(s.map.bases[own].x),
                      static_cast<double>(s.map.bases[own].y));
        where = buf;
    }
    draw_text(ui, "Spawn: P" + std::to_string(own + 1) + " (" + where + ")", x, 100.0f, 16.0f, TEXT_DIM);
    draw_text(ui, "Starting Items:", x, 122.0f, 16.0f, HIGHLIGHT_YELLOW);
    float y = 140.0f;
    if (own < s.items.size()) {
        for (const StartingItemCard& card : s.items[own]) {
            draw_text(ui, "\u2022 " + card.first.description() + " (" + std::string(item_rarity_name(card.second)) + ")",
                      x + 4.0f, y, 13.0f, item_rarity_color(static_cast<uint8_t>(card.second)));
            y += 15.0f;
        }
    }
    if (own < s.betting.seats.size()) {
        const BettingSeat& seat = s.betting.seats[own];
        // The bankroll is chips committed plus stack, summed in int64_t.
        draw_text(ui, "Bankroll: " + std::to_string(int64_t{seat.committed} + seat.stack), x, y + 4.0f, 18.0f,
                  TEXT_LIGHT);
    }
}

// Spans the window below the minimap, from y m + 80 to 20 px above the bottom. Seats fill up to
// four columns at 28 px per row: with six seats, seat 5 lands in column 1 of row 1, and rows = (6
// + 3) / 4 = 2. Columns never drop below 1, so an empty seat list neither divides by zero nor
// draws seats.
void draw_table(const BettingLobbyState& s, Ui& ui, float m) {
    const float sw = ui.width;
    const float sh = ui.height;
    fill_rect(ui.dl, 20.0f, m + 80.0f, sw - 40.0f, sh - m - 100.0f, BETTING_LOBBY_FILL);
    stroke_rect(ui.dl, 20.0f, m + 80.0f, sw - 40.0f, sh - m - 100.0f, 1.5f, BUTTON_OUTLINE);
    const BettingState& round = s.betting;
    draw_text(ui, "POT: " + std::to_string(round.total_pot()) + "  |  Current Bet: " + std::to_string(round.current_bet),
              32.0f, m + 104.0f, 20.0f, HIGHLIGHT_YELLOW);
    const size_t n = round.seats.size();
    const size_t columns = std::max<size_t>(std::min<size_t>(n, 4), 1);
    const float column_w = (sw - 64.0f) / static_cast<float>(columns);
    for (size_t i = 0; i < n; ++i) {
        const BettingSeat& seat = round.seats[i];
        const float x = 32.0f + static_cast<float>(i % columns) * column_w;
        const float y = m + 120.0f + static_cast<float>(i / columns) * 28.0f;
        draw_betting_seat(ui, x, y, seat, i);
    }
    const size_t rows = (n + columns - 1) / columns;
    // Only the last six log lines show, starting below the last seat row.
    const size_t first = s.log.size() > 6 ? s.log.size() - 6 : 0;
    for (size_t k = first; k < s.log.size(); ++k) {
        draw_text(ui, s.log[k], 32.0f, m + 120.0f + static_cast<float>(rows) * 28.0f + 10.0f + 16.0f * static_cast<float>(k - first),
                  15.0f, TEXT_DIM);
    }
}

std::optional<AppState> betting_phase(BettingLobbyState& s, std::optional<SessionBankrolls>& bankrolls, Ui& ui) {
    // Leaving before the match starts costs nothing: chips move only at its start.
    if (key_pressed(ui, Key::Escape)) return AppState::MainMenu{};
    // The minimap side is 40 % of the width, capped at 400 px: 800 px wide gives 320.
    const float m = std::min(0.4f * ui.width, 400.0f);
    const size_t own = presented_seat(s);
    // Read before drawing and before step_pregame_computers, so a round that closes during this
    // frame does not count as over yet.
    const bool was_over = s.betting.round_over;
    draw_centred_text(ui, "PRE-GAME BETTING", 40.0f, 32.0f, TEXT_LIGHT);
    draw_minimap(s, ui, m, own);
    draw_own_column(s, ui, m, own);
    draw_table(s, ui, m);

    const float baseline = ui.height - 38.0f;
    if (human_to_act(s.betting)) {
        draw_human_bet_controls(ui, s.betting, s.log, s.raise_text, s.raise_focused, ui.width / 2.0f,
                                ui.height - 60.0f, true);
    } else if (!s.betting.round_over) {
        draw_centred_text(ui, "Waiting for P" + std::to_string(s.betting.to_act + 1) + " to act...", baseline, 20.0f,
                     TEXT_DIM);
    } else {
        draw_centred_text(ui, "Betting complete! Starting game...", baseline, 20.0f, HIGHLIGHT_YELLOW);
    }
    step_pregame_computers(s, ui.frame_time);

    // The click or key that ended the round does not also start the match.
    if (!was_over || !s.betting.round_over) return std::nullopt;
    // Once the round was already over, the timer counts down by frame time. The match starts when
    // the timer falls to ROUND_CLOSE_TIMER or below, or at once on a left click or Enter.
    s.think_timer -= ui.frame_time;
    if (s.think_timer > ROUND_CLOSE_TIMER && !mouse_pressed(ui, MouseButton::Left) && !key_pressed(ui, Key::Enter))
        return std::nullopt;
    std::optional<InGameState> match = start_betting_match(s, bankrolls);
    // If start_betting_match yields nothing, the screen returns to the main menu.
    if (!match) return AppState::MainMenu{};
    return AppState::InGame{std::move(*match)};
}

}  // namespace

// While the mulligan is pending, only the mulligan is drawn and no new state is returned, so
// Escape is not read until betting begins.
std::optional<AppState> update_betting_lobby(BettingLobbyState& s, std::optional<SessionBankrolls>& bankrolls,
                                             Ui& ui) {
    clear_background(ui, MENU_BACKGROUND);
    if (s.mulligan_pending) {
        draw_mulligan(s, ui);
        return std::nullopt;
    }
    return betting_phase(s, bankrolls, ui);
}

}  // namespace quill
