// The server-driven betting panel, before the match and over it: seats, log and the local actions.
#include "network/net_betting_panel.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "network/net_draw.h"
#include "network/pregame_minimap.h"
#include "render/player_colors.h"
#include "ui/digit_field.h"
#include "ui/fit_text.h"
#include "ui/palette.h"
#include "ui/widgets.h"

namespace quill {
namespace {

constexpr Color BETTING_PANEL_FILL{0.1f, 0.1f, 0.12f, 0.8f};
constexpr Color RAISE_BOX_FILL{0.18f, 0.18f, 0.22f, 1.0f};
// Only the newest six log lines are drawn; older ones stay in round.log.
constexpr size_t LOG_LINES_SHOWN = 6;
// Seats wrap to a new row after four per row.
constexpr size_t MAX_COLUMNS = 4;

// Any rarity other than the three named here, Common included, is drawn grey.
Color rarity_color(ItemRarity r) {
    switch (r) {
        case ItemRarity::Uncommon: return {0.3f, 0.9f, 0.3f, 1.0f};
        case ItemRarity::Rare: return {0.3f, 0.5f, 1.0f, 1.0f};
        case ItemRarity::Legendary: return {1.0f, 0.85f, 0.2f, 1.0f};
        default: return {0.5f, 0.5f, 0.55f, 1.0f};
    }
}

// Any status byte other than 1 to 4 shows "...", which is how a seat that has not acted yet
// appears.
const char* status_name(uint8_t status) {
    switch (status) {
        case 1: return "Called";
        case 2: return "Raised";
        case 3: return "Folded";
        case 4: return "All-In";
        default: return "...";
    }
}

// Gives null for a seat number past the list, for example my_id 9 with two players; callers then
// count that seat's bankroll as 0.
const NetBetPlayer* seat_of(const NetBettingState& round, uint8_t seat) {
    return seat < round.players.size() ? &round.players[seat] : nullptr;
}

void draw_items_column(Ui& ui, const NetBettingState& round, uint8_t my_id, const std::vector<StartingItem>& items) {
    // At 1200 px wide this gives min(480, 480) + 44 = 524; on narrower windows the column follows
    // 40 % of the width.
    const float x0 = std::min(0.4f * ui.width, 480.0f) + 44.0f;
    draw_text(ui, "Starting Items:", x0, 26.0f, 16.0f, NET_YELLOW);
    float y = 44.0f;
    for (const StartingItem& it : items) {
        if (y - 13.0f > ui.height) break;  // lines below the window show nothing
        draw_text(ui, "\u2022 " + it.kind.description() + " (" + std::string(item_rarity_name(it.rarity)) + ")",
                  x0 + 4.0f, y, 13.0f, rarity_color(it.rarity));
        y += 15.0f;
    }
    const NetBetPlayer* me = seat_of(round, my_id);
    // Both stack parts are added in 64 bits. For example, 50 committed plus 900 in bankroll shows
    // "Bankroll: 950".
    const uint64_t chips = me != nullptr ? uint64_t{me->committed} + me->bankroll : 0;
    // The line sits under the full item list whatever the window cut off: two items put it at 15 ×
    // 2 + 48 = 78.
    draw_text(ui, "Bankroll: " + std::to_string(chips), x0, 15.0f * static_cast<float>(items.size()) + 48.0f, 16.0f,
              NET_LIGHT);
}

// Returns the number of seat rows drawn, for the log below them.
size_t draw_seats(Ui& ui, const NetBettingState& round, uint8_t my_id, float top) {
    const size_t n = round.players.size();
    if (n == 0) return 0;
    // With seven seats there are four columns. Seat i goes to column i % 4 and row i / 4, so seat
    // 6 (P7) is in column 2 of row 1.
    const size_t columns = std::min(n, MAX_COLUMNS);
    const float column_w = (ui.width - 64.0f) / static_cast<float>(columns);
    for (size_t i = 0; i < n; ++i) {
        const float x = 32.0f + static_cast<float>(i % columns) * column_w;
        const float y = top + 64.0f + 28.0f * static_cast<float>(i / columns);
        // Rows that would start below the window are not drawn, but the row count returned below
        // still counts them.
        if (y > ui.height) break;
        const NetBetPlayer& p = round.players[i];
        // Seat colours repeat every eight seats.
        fill_rect(ui.dl, x, y, 12.0f, 12.0f, PLAYER_COLORS[i & 7]);
        const std::string name = i == my_id ? std::string("You") : "P" + std::to_string(i + 1);
        // The arrow marks the seat to act only while the round is still open.
        const bool to_act = i == round.current_actor && !round.round_over;
        draw_text(ui, name + ": " + std::to_string(p.committed) + " (" + status_name(p.status) + ")" + (to_act ? " <--" : ""),
                  x + 16.0f, y + 11.0f, 16.0f, p.status == 3 ? NET_GREY : NET_LIGHT);
    }
    // This is a rounding-up division: 7 seats over 4 columns gives 2 rows, and the log starts
    // below that second row.
    return (n + columns - 1) / columns;
}

// The log line goes in before the message is queued, both in the same frame. Nothing else in the
// round changes, so the turn stays put until the server moves it.
void act(NetBettingState& round, Outbox& out, std::string line, ClientMessage msg) {
    append_bet_log(round, std::move(line));
    out.push_back(std::move(msg));
}

void draw_controls(Ui& ui, NetBettingState& round, Outbox& out) {
    const float y0 = ui.height - 60.0f;
    const float bx = ui.width / 2.0f - 232.0f;
    const float cx = ui.width / 2.0f;
    // Both waiting cases return before any button is drawn, so no click or key is read when it is
    // not the local seat's turn.
    if (round.round_over) {
        draw_text_centred(ui, "Waiting for game to start...", cx, y0 + 22.0f, 20.0f, NET_GREY);
        return;
    }
    if (round.current_actor != round.local_player) {
        draw_text_centred(ui, "Waiting for " + seat_label(round.current_actor) + " to act...", cx, y0 + 22.0f, 20.0f,
                          NET_GREY);
        return;
    }
    const NetBetPlayer* me = seat_of(round, round.local_player);
    const bool keys = !round.raise_focused;  // the letters type into a focused box instead

    if (draw_menu_button(ui, "Fold (F)", bx, y0, 110.0f, 36.0f) || (keys && key_pressed(ui, Key::F))) {
        act(round, out, "You folded.", cmsg::Fold{});
    }

    // This is signed, so a seat that has committed more than the current bet owes a negative
    // amount. For example, a bet of 100 with 50 committed owes 50.
    const int64_t owed = me != nullptr ? int64_t{round.current_bet} - me->committed : int64_t{round.current_bet};
    // The call is clamped to between 0 and the bankroll. With 30 left and 50 owed, the button
    // reads "Call 30". With nothing owed, or no seat found, it reads "Check (C)".
    const int64_t call = std::max<int64_t>(0, std::min<int64_t>(me != nullptr ? me->bankroll : 0, owed));
    const std::string call_label = call > 0 ? "Call " + std::to_string(call) + " (C)" : "Check (C)";
    if (draw_menu_button(ui, call_label, bx + 118.0f, y0, 110.0f, 36.0f) || (keys && key_pressed(ui, Key::C))) {
        act(round, out, call > 0 ? "You called " + std::to_string(call) + "." : "You checked.", cmsg::CheckCall{});
    }

    const float box_x = bx + 236.0f;
    // Any left click sets the focus to whether it landed inside the 60 × 36 box, so a click
    // anywhere else takes the keyboard away from the box.
    if (mouse_pressed(ui, MouseButton::Left)) round.raise_focused = mouse_in_rect(ui, box_x, y0, 60.0f, 36.0f);
    fill_rect(ui.dl, box_x, y0, 60.0f, 36.0f, RAISE_BOX_FILL);
    stroke_rect(ui.dl, box_x, y0, 60.0f, 36.0f, 1.5f, round.raise_focused ? NET_YELLOW : NET_EDGE);
    if (round.raise_focused) edit_chips_field(round.raise_text, ui, RAISE_TEXT_MAX_CHARS);
    // What was typed stays in sight, in red when it is no whole number of chips.
    const std::string refusal = raise_refusal(round.raise_text, RAISE_TEXT_MAX_DIGITS);
    // The box shows at most 52 px of text. When the box is empty it shows DEFAULT_RAISE, which is
    // the amount Raise would then send.
    draw_text(ui, fit_text(ui.text, round.raise_text.empty() ? std::to_string(DEFAULT_RAISE) : round.raise_text, 16.0f,
                           52.0f),
              bx + 240.0f, y0 + 24.0f, 16.0f, refusal.empty() ? NET_LIGHT : RAISE_REFUSED);

    // Raise has no letter key. A refused text is logged and kept so it can be corrected, and
    // nothing is sent. An accepted raise clears the text and gives up the keyboard.
    if (draw_menu_button(ui, "Raise", bx + 300.0f, y0, 46.0f, 36.0f)) {
        if (!refusal.empty()) {
            append_bet_log(round, refusal);
        } else {
            const uint32_t amount = raise_amount(round.raise_text);
            round.raise_text.clear();
            round.raise_focused = false;
            act(round, out, "You raised by " + std::to_string(amount) + ".", cmsg::Raise{amount});
        }
    }

    if (draw_menu_button(ui, "All-In (A)", bx + 354.0f, y0, 110.0f, 36.0f) || (keys && key_pressed(ui, Key::A))) {
        // The log shows only the uncommitted bankroll: with 50 committed and 900 left, it shows
        // 900.
        const uint32_t stack = me != nullptr ? me->bankroll : 0;
        act(round, out, "You went all-in (" + std::to_string(stack) + ").", cmsg::AllIn{});
    }
}

}  // namespace

// from_chars accepts leading zeros, so "000042" gives 42. Any trailing character, or a value past
// the 32-bit range, gives DEFAULT_RAISE. Empty text is checked explicitly and also gives
// DEFAULT_RAISE.
uint32_t raise_amount(const std::string& text) {
    uint32_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return DEFAULT_RAISE;
    return v;
}

void draw_net_betting_panel(Ui& ui, NetBettingState& round, Outbox& out, uint8_t my_id,
                            const std::vector<StartingItem>* items, bool pregame) {
    if (items != nullptr) draw_items_column(ui, round, my_id, *items);

    // The panel starts 30 % down the window: 240 px on an 800 px window.
    const float top = 0.3f * ui.height;
    fill_rect(ui.dl, 20.0f, top, ui.width - 40.0f, ui.height - top - 20.0f, BETTING_PANEL_FILL);
    stroke_rect(ui.dl, 20.0f, top, ui.width - 40.0f, ui.height - top - 20.0f, 1.5f, NET_EDGE);
    // A finished round shows "BETTING COMPLETE" whether or not it was pregame.
    const char* title = round.round_over ? "BETTING COMPLETE" : pregame ? "PRE-GAME BETTING" : "MID-GAME BETTING";
    draw_text_centred(ui, title, ui.width / 2.0f, top + 24.0f, 22.0f, NET_YELLOW);
    draw_text(ui, "POT: " + std::to_string(round.pot) + "  |  Current Bet: " + std::to_string(round.current_bet), 32.0f,
              top + 48.0f, 20.0f, NET_YELLOW);

    const size_t seat_rows = draw_seats(ui, round, my_id, top);
    // This is the index of the oldest of the last six lines: with eight lines it is 2.
    const size_t first = round.log.size() > LOG_LINES_SHOWN ? round.log.size() - LOG_LINES_SHOWN : 0;
    // The log starts below the seat rows. With one row on an 800 px window that is 240 + 64 + 28 +
    // 8 = 340.
    float y = top + 64.0f + 28.0f * static_cast<float>(seat_rows) + 8.0f;
    for (size_t k = first; k < round.log.size(); ++k) {
        draw_text(ui, round.log[k], 32.0f, y, 15.0f, NET_GREY);
        y += 16.0f;
    }

    draw_controls(ui, round, out);
}

}  // namespace quill
