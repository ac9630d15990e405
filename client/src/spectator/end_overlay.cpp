// The box over a finished match: winner, the winner's in-game pot result, the user's bets on the
// match with their outcomes and net, and the two ways out.
#include "spectator/end_overlay.h"

#include <algorithm>
#include <vector>

#include "render/player_colors.h"
#include "spectator/panel_text.h"
#include "spectator/spectator_colors.h"

namespace quill {

namespace {

// The left text margin at x0 + 24 and the right edge at x0 + 436 leave 24 px on each side of this
// 460 px width.
constexpr float END_BOX_W = 460.0f;
// Alpha 170 darkens the whole window behind the box.
constexpr Color END_DIM = rgb8(0, 0, 0, 170);
constexpr Color END_BOX_FILL = rgb8(12, 14, 20, 252);
constexpr Color END_BOX_EDGE = rgb8(55, 60, 80);
constexpr Color TITLE = rgb8(120, 125, 150);
constexpr Color NO_WINNER = rgb8(200, 200, 215);
constexpr Color END_RULE = rgb8(45, 50, 65);
constexpr Color BETS_HEADING = rgb8(110, 115, 140);
constexpr Color REFUND = rgb8(180, 170, 100);
constexpr Color PENDING = rgb8(140, 145, 165);
constexpr Color END_NET_LABEL = rgb8(150, 155, 175);
constexpr Color END_NO_BETS = rgb8(90, 95, 120);
constexpr Color WATCH_FILL = rgb8(29, 78, 216);
constexpr Color WATCH_FILL_HOVER = rgb8(37, 99, 235);
constexpr Color MENU_FILL = rgb8(28, 30, 44);
constexpr Color MENU_FILL_HOVER = rgb8(50, 55, 70);
constexpr Color MENU_EDGE = rgb8(60, 65, 80);
constexpr Color MENU_TEXT = rgb8(200, 205, 220);
// Two buttons of this width, at centre - 191 and centre + 6, span centre - 191 to centre - 6 and
// centre + 6 to centre + 191, leaving a 12 px dead gap between them.
constexpr float END_BUTTON_W = 185.0f;
constexpr float END_BUTTON_H = 34.0f;

// staked and paid feed the net line; rows for unsettled bets carry 0 in both, so they never move
// the net.
struct BetRow {
    const char* label;
    std::string amount_text;
    Color color;
    int64_t staked;
    int64_t paid;
};

BetRow bet_row(const ActiveBet& bet) {
    // A missing payout counts as 0, so a "won" bet with no payout shows "+0 cr".
    const int64_t payout = bet.payout.value_or(0);
    if (bet.status == "won") return {"WON", "+" + credit_text(payout) + " cr", OUTCOME_GREEN, bet.amount, payout};
    if (bet.status == "lost") return {"LOST", "-" + credit_text(bet.amount) + " cr", OUTCOME_RED, bet.amount, 0};
    if (bet.status == "cancelled") return {"REFUND", "+" + credit_text(payout) + " cr", REFUND, bet.amount, payout};
    // Any other status, such as "active", is shown as PENDING with an unsigned amount.
    return {"PENDING", credit_text(bet.amount) + " cr", PENDING, 0, 0};
}

// Net sums saturate: each term is a service's 64-bit number.
int64_t add_saturating(int64_t a, int64_t b) {
    int64_t out = 0;
    // Overflow in a + b can only run upward when b is positive, so b's sign picks the bound:
    // INT64_MAX + INT64_MAX gives INT64_MAX.
    if (__builtin_add_overflow(a, b, &out)) return b > 0 ? INT64_MAX : INT64_MIN;
    return out;
}
int64_t sub_saturating(int64_t a, int64_t b) {
    int64_t out = 0;
    // a - b can only overflow upward when b is negative, so b's sign picks the bound.
    if (__builtin_sub_overflow(a, b, &out)) return b < 0 ? INT64_MAX : INT64_MIN;
    return out;
}

void text_centred(Ui& ui, std::string_view s, float cx, float y, float size, Color c) {
    // Centres the text by shifting it left by half of its measured width at this size.
    draw_text(ui, s, cx - measure_text(ui, s, size).width / 2.0f, y, size, c);
}
void text_right(Ui& ui, std::string_view s, float right, float y, float size, Color c) {
    draw_text(ui, s, right - measure_text(ui, s, size).width, y, size, c);
}

}  // namespace

std::optional<size_t> match_winner(const GameView& view) {
    const size_t seats = view.num_players();
    std::vector<bool> alive(seats, false);
    for (const Building& b : view.buildings()) {
        // Only kinds 0–2 with positive hp count as alive. Owners at or beyond the seat count are
        // skipped rather than used as an index.
        if (b.hp > 0 && static_cast<uint8_t>(b.kind) < 3 && b.owner < seats) alive[b.owner] = true;
    }
    std::optional<size_t> winner;
    for (size_t p = 0; p < seats; ++p) {
        if (!alive[p]) continue;
        // A second living seat means there is no single winner. If no seat is alive, the loop ends
        // with winner still empty.
        if (winner) return std::nullopt;
        winner = p;
    }
    return winner;
}

int64_t winner_pot_result(std::optional<size_t> winner, std::span<const int32_t> bankrolls) {
    if (!winner || *winner >= bankrolls.size()) return 0;
    // Widened before subtracting: 9200 - 10000 = -800, and even INT32_MIN - 10000 fits in 64 bits.
    return static_cast<int64_t>(bankrolls[*winner]) - STARTING_BANKROLL;
}

float end_box_height(bool pot_line, size_t bet_count) {
    float h = pot_line ? 224.0f : 180.0f;
    // Bets beyond END_BOX_BET_ROWS add no height. Two bets without a pot line give 180 + 44 + 68 +
    // 56 = 348.
    if (bet_count > 0) h += static_cast<float>(std::min(bet_count, END_BOX_BET_ROWS)) * 22.0f + 68.0f;
    return h + 56.0f;
}

EndOverlayChoice draw_end_overlay(Ui& ui, const GameView& view, const BettingPanelState& panel,
                                  std::span<const std::string> names, std::span<const int32_t> bankrolls,
                                  std::string_view feed_end) {
    const float w = ui.width;
    const float h = ui.height;
    fill_rect(ui.dl, 0.0f, 0.0f, w, h, END_DIM);

    const bool cut = !feed_end.empty();
    // When the feed was cut, the winner is not computed, so t is 0 and no pot line appears.
    const std::optional<size_t> winner = cut ? std::nullopt : match_winner(view);
    const int64_t t = winner_pot_result(winner, bankrolls);
    // A result of exactly 0 also hides the line, for example a winner who ends at the starting
    // bankroll.
    const bool pot_line = t != 0;
    const float box_h = end_box_height(pot_line, panel.bets.size());
    const float x0 = w / 2.0f - END_BOX_W / 2.0f;
    // The box is centred vertically; on an 800 px window a 236 px box starts at y0 = 282.
    const float y0 = h / 2.0f - box_h / 2.0f;
    const float left = x0 + 24.0f;
    const float right = x0 + 436.0f;
    fill_rect(ui.dl, x0, y0, END_BOX_W, box_h, END_BOX_FILL);
    stroke_rect(ui.dl, x0, y0, END_BOX_W, box_h, 2.0f, END_BOX_EDGE);
    text_centred(ui, cut ? "FEED ENDED" : "MATCH OVER", w / 2.0f, y0 + 22.0f, 14.0f, TITLE);

    float y1 = y0 + 50.0f;
    if (cut) {
        const std::string why = fit_text(ui.text, feed_end, 14.0f, 412.0f);
        text_centred(ui, why, w / 2.0f, y1, 14.0f, NO_WINNER);
    } else if (!winner) {
        text_centred(ui, "Match Ended", w / 2.0f, y1, 26.0f, NO_WINNER);
    } else {
        // The seat index is masked to its low three bits before the colour lookup.
        const Color c = PLAYER_COLORS[*winner & 7];
        const std::string line = seat_label(names, *winner) + " wins!";
        const float tx = w / 2.0f - measure_text(ui, line, 26.0f).width / 2.0f;
        // A 14 px colour swatch sits 18 px left of the text, with its top 14 px above the text's
        // y.
        fill_rect(ui.dl, tx - 18.0f, y1 - 14.0f, 14.0f, 14.0f, c);
        draw_text(ui, line, tx, y1, 26.0f, c);
    }
    y1 += 34.0f;
    if (pot_line) {
        // to_string already supplies the minus sign for losses, so only gains get a "+" prefix.
        const std::string pot = (t > 0 ? "+" : "") + std::to_string(t) + " cr in-game pot";
        text_centred(ui, pot, w / 2.0f, y1, 14.0f, t > 0 ? OUTCOME_GREEN : OUTCOME_RED);
        y1 += 28.0f;
    }
    draw_line(ui.dl, left, y1, right, y1, 1.0f, END_RULE);
    y1 += 20.0f;

    if (!panel.bets.empty()) {
        text_centred(ui, "YOUR BETS", w / 2.0f, y1, 12.0f, BETS_HEADING);
        y1 += 20.0f;
        int64_t staked = 0;
        int64_t paid = 0;
        // Only the first END_BOX_BET_ROWS bets are drawn and summed, so the net covers just the
        // listed rows.
        const size_t shown = std::min(panel.bets.size(), END_BOX_BET_ROWS);
        for (size_t i = 0; i < shown; ++i) {
            const ActiveBet& bet = panel.bets[i];
            const BetRow row = bet_row(bet);
            staked = add_saturating(staked, row.staked);
            paid = add_saturating(paid, row.paid);
            fill_rect(ui.dl, left, y1 - 9.0f, 9.0f, 9.0f, PLAYER_COLORS[bet.player_slot & 7]);
            // The seat name is fitted into 207 px before the stake text is appended.
            const std::string name = fit_text(ui.text, seat_label(names, bet.player_slot), 14.0f, 207.0f);
            draw_text(ui, name + " \u2014 " + credit_text(bet.amount) + " cr staked", x0 + 38.0f, y1, 14.0f,
                      SPECTATOR_WHITE);
            const float amount_w = measure_text(ui, row.amount_text, 14.0f).width;
            draw_text(ui, row.amount_text, right - amount_w, y1, 14.0f, row.color);
            // The outcome label is drawn 2 px smaller, right-aligned 10 px to the left of the
            // amount and raised 2 px.
            text_right(ui, row.label, right - amount_w - 10.0f, y1 - 2.0f, 12.0f, row.color);
            y1 += 22.0f;
        }
        // staked stays 0 when every listed bet is pending, and then the net line is omitted.
        if (staked > 0) {
            draw_line(ui.dl, left, y1 + 2.0f, right, y1 + 2.0f, 1.0f, END_RULE);
            draw_text(ui, "Net", left, y1 + 14.0f, 14.0f, END_NET_LABEL);
            // Net is paid minus staked: won 100 → 250 and lost 50 give 250 - 150 = +100.
            const int64_t net = sub_saturating(paid, staked);
            const std::string net_text = (net >= 0 ? "+" : "") + credit_text(net) + " cr";
            text_right(ui, net_text, right, y1 + 14.0f, 16.0f, net >= 0 ? OUTCOME_GREEN : OUTCOME_RED);
        }
    } else {
        // The checks run in order: no login token, then bets that could not be read, and only then
        // a known empty list.
        const char* none = !panel.token          ? "Log in to place bets on future matches"
                           : bets_unknown(panel) ? "Your bets on this match are unknown"
                                                 : "No bets placed for this match";
        draw_text(ui, none, left, y1, 13.0f, END_NO_BETS);
    }

    // The buttons sit 50 px above the box bottom, inside the 56 px reserved by end_box_height.
    const float by = y0 + box_h - 50.0f;
    const float watch_x = w / 2.0f - 191.0f;
    const float menu_x = w / 2.0f + 6.0f;
    const bool watch_hover = mouse_in_rect(ui, watch_x, by, END_BUTTON_W, END_BUTTON_H);
    const bool menu_hover = mouse_in_rect(ui, menu_x, by, END_BUTTON_W, END_BUTTON_H);
    fill_rect(ui.dl, watch_x, by, END_BUTTON_W, END_BUTTON_H, watch_hover ? WATCH_FILL_HOVER : WATCH_FILL);
    text_centred(ui, "Watch Another Game", watch_x + 92.5f, by + 22.0f, 13.0f, SPECTATOR_WHITE);
    fill_rect(ui.dl, menu_x, by, END_BUTTON_W, END_BUTTON_H, menu_hover ? MENU_FILL_HOVER : MENU_FILL);
    stroke_rect(ui.dl, menu_x, by, END_BUTTON_W, END_BUTTON_H, 1.0f, MENU_EDGE);
    text_centred(ui, "Main Menu", menu_x + 92.5f, by + 22.0f, 13.0f, MENU_TEXT);

    // A press counts only over a button; hover alone and presses elsewhere both return NoChoice.
    if (mouse_pressed(ui, MouseButton::Left)) {
        if (watch_hover) return EndOverlayChoice::WatchAnother;
        if (menu_hover) return EndOverlayChoice::BackToMenu;
    }
    return EndOverlayChoice::NoChoice;
}

}  // namespace quill
