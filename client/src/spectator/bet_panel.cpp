// The bet-on-winner side panel: balance, the match's pool per seat, the amount box with its
// estimate, "Place Bet" and the user's bets on this match, drawn and handled every frame.
#include "spectator/bet_panel.h"


#include "render/player_colors.h"
#include "spectator/panel_text.h"
#include "spectator/spectator_colors.h"

namespace quill {

namespace {

// The content is 282 wide because it is inset 14 from the panel's left edge (x0 + 14) and ends at
// x0 + 296, leaving 14 on the right of 310.
constexpr float BET_PANEL_W = 310.0f;
constexpr float CONTENT_W = 282.0f;
constexpr Color BET_PANEL_BACKGROUND{13.0f / 255.0f, 15.0f / 255.0f, 21.0f / 255.0f, 0.96f};
constexpr Color BET_PANEL_EDGE = rgb8(45, 50, 65);
constexpr Color BLUE_TEXT = rgb8(100, 165, 255);
constexpr Color LABEL_TEXT = rgb8(130, 135, 155);
constexpr Color HEADING_TEXT = rgb8(120, 125, 150);
constexpr Color RULE_OUTER = rgb8(38, 42, 55);
constexpr Color RULE_INNER = rgb8(40, 45, 58);
constexpr Color POOL_TEXT = rgb8(120, 185, 120);
constexpr Color ROW_FILL = rgb8(20, 23, 32);
constexpr Color BET_ROW_EDGE = rgb8(50, 55, 72);
constexpr Color ROW_FILL_SELECTED = rgb8(35, 50, 80);
constexpr Color ROW_EDGE_SELECTED = rgb8(80, 130, 255);
constexpr Color STAKE_TEXT = rgb8(90, 100, 130);
constexpr Color BOX_EDGE_FOCUSED = rgb8(60, 120, 255);
constexpr Color GOOD_TEXT = rgb8(90, 200, 110);
constexpr Color BET_ERROR_TEXT = rgb8(220, 90, 90);
constexpr Color BUTTON_ON = rgb8(28, 80, 210);
constexpr Color BUTTON_OFF = rgb8(28, 32, 45);
constexpr Color BUTTON_EDGE = rgb8(60, 70, 100);
constexpr Color BUTTON_TEXT_OFF = rgb8(70, 78, 100);
constexpr Color CARD_EDGE = rgb8(45, 50, 65);
constexpr Color CARD_STAKED = rgb8(150, 155, 175);
constexpr Color LOST_TEXT = rgb8(210, 90, 90);
constexpr Color WON_TEXT = rgb8(90, 210, 110);
constexpr Color NO_BETS_TEXT = rgb8(65, 70, 90);

// One frame's layout and left-button press, shared by every draw helper. All rows and buttons in a
// frame therefore test the same press and mouse position.
struct PanelFrame {
    Ui& ui;
    float x0;
    float left;   // content's left edge
    float right;  // content's right edge
    bool pressed;
    float mx, my;

    // Edges are inclusive, and the answer is false on any frame without a left press.
    bool pressed_in(float x, float y, float w, float h) const {
        return pressed && mx >= x && mx <= x + w && my >= y && my <= y + h;
    }
    void text_right(std::string_view s, float right_x, float y, float size, Color c) const {
        // Right-aligns the text by starting it one measured width, at the same size, left of
        // right_x.
        draw_text(ui, s, right_x - measure_text(ui, s, size).width, y, size, c);
    }
};

const PoolSlot* pool_slot(const std::optional<Pool>& pool, size_t seat) {
    // Null both before any pool has arrived and when the pool has no slot for the seat.
    return pool ? find_pool_slot(*pool, seat) : nullptr;
}

// Frame 1 always refreshes. After that a refresh comes once at least PANEL_REFRESH_FRAMES frames
// have passed since the last one. The pool is fetched even without a login; the balance and bets
// are fetched only with a token.
void refresh_if_due(BettingPanelState& panel, uint32_t frame_counter) {
    // If the counter is below the last refresh frame, elapsed counts as 0, so only frame 1 can
    // refresh until the counter passes it again.
    const uint32_t since = frame_counter >= panel.last_refresh_frame ? frame_counter - panel.last_refresh_frame : 0;
    if (frame_counter != 1 && since <= PANEL_REFRESH_FRAMES - 1) return;
    panel.last_refresh_frame = frame_counter;
    if (panel.token) {
        fetch_balance(panel);
        fetch_bets(panel);
    }
    fetch_pool(panel);
}

void draw_header(const PanelFrame& f, const BettingPanelState& panel) {
    if (!panel.token) {
        draw_text(f.ui, "Log in to place bets", f.left, 29.0f, 14.0f, BLUE_TEXT);
    } else {
        draw_text(f.ui, "Balance", f.left, 29.0f, 14.0f, LABEL_TEXT);
        // The balance is right-aligned to the content's right edge at x0 + 296.
        f.text_right(balance_text(panel.balance), f.x0 + 296.0f, 29.0f, 15.0f, BLUE_TEXT);
    }
    draw_line(f.ui.dl, f.x0 + 10.0f, 46.0f, f.x0 + 300.0f, 46.0f, 1.0f, RULE_OUTER);
    draw_text(f.ui, "BET ON WINNER", f.left, 73.0f, 12.0f, HEADING_TEXT);
    draw_line(f.ui.dl, f.left, 78.0f, f.right, 78.0f, 1.0f, RULE_INNER);
}

void draw_seat_row(const PanelFrame& f, BettingPanelState& panel, std::span<const std::string> names, size_t i,
                   float y, std::optional<size_t>& highlighted) {
    // Rows are 38 high, with the chosen seat in the selected fill and edge.
    const bool chosen = panel.selected == i;
    fill_rect(f.ui.dl, f.left, y, CONTENT_W, 38.0f, chosen ? ROW_FILL_SELECTED : ROW_FILL);
    stroke_rect(f.ui.dl, f.left, y, CONTENT_W, 38.0f, 1.5f, chosen ? ROW_EDGE_SELECTED : BET_ROW_EDGE);
    // Seat colours repeat every eight seats, because the index is masked with & 7.
    fill_rect(f.ui.dl, f.x0 + 24.0f, y + 14.0f, 10.0f, 10.0f, PLAYER_COLORS[i & 7]);
    draw_text(f.ui, fit_text(f.ui.text, seat_label(names, i), 14.0f, 155.1f), f.x0 + 42.0f, y + 24.0f, 14.0f,
              SPECTATOR_WHITE);
    // Without a pool slot the row shows "--" and "0 cr". A slot without implied odds still shows
    // its stake.
    std::string odds = "--";
    std::string stake = "0 cr";
    if (const PoolSlot* s = pool_slot(panel.pool, i)) {
        if (s->implied_odds) odds = odds_text(*s->implied_odds);
        stake = credit_text(s->total_staked) + " cr";
    }
    f.text_right(odds, f.right - 10.0f, y + 16.0f, 15.0f, BLUE_TEXT);
    f.text_right(stake, f.right - 10.0f, y + 30.0f, 11.0f, STAKE_TEXT);
    if (f.pressed && f.mx >= f.left && f.mx <= f.right && f.my >= y && f.my <= y + 38.0f) {
        // A press on a row toggles the highlight even when logged out. The bet selection follows
        // only with a token, and pressing the chosen seat again clears both.
        highlighted = highlighted == i ? std::nullopt : std::optional<size_t>(i);
        if (panel.token) panel.selected = panel.selected == i ? std::nullopt : std::optional<size_t>(i);
    }
}

// The box keeps every printable character typed, in order, so what it shows is what was typed;
// a text that is no whole number of chips gets its word and is never sent.
void type_amount(BettingPanelState& panel, const Ui& ui) {
    // Only printable ASCII from 0x20 to 0x7E is kept. Characters past AMOUNT_MAX_CHARS are
    // dropped, not scrolled.
    for (const char32_t c : ui.input.chars_typed) {
        if (c < 0x20 || c > 0x7E || panel.amount_text.size() >= AMOUNT_MAX_CHARS) continue;
        panel.amount_text += static_cast<char>(c);
    }
    // Backspace removes one character per frame, after that frame's typing has been added.
    if (key_pressed(ui, Key::Backspace) && !panel.amount_text.empty()) panel.amount_text.pop_back();
}

// The amount box, its estimate (or why it has none) and its typing; returns the box's top.
float draw_amount(const PanelFrame& f, BettingPanelState& panel, float ya) {
    draw_text(f.ui, "Amount", f.left, ya + 14.0f, 13.0f, LABEL_TEXT);
    const float yb = ya + 20.0f;
    fill_rect(f.ui.dl, f.left, yb, CONTENT_W, 34.0f, ROW_FILL);
    stroke_rect(f.ui.dl, f.left, yb, CONTENT_W, 34.0f, 1.5f, panel.amount_focused ? BOX_EDGE_FOCUSED : BET_ROW_EDGE);
    // Focus changes only on a press: a press inside the box focuses it, and a press anywhere else,
    // including another row, unfocuses it.
    if (f.pressed) panel.amount_focused = f.pressed_in(f.left, yb, CONTENT_W, 34.0f);
    if (panel.amount_focused) type_amount(panel, f.ui);
    std::string note;
    Color note_color = GOOD_TEXT;
    // A problem always shows in the error colour. Otherwise an estimate needs a parsed stake, a
    // chosen seat and a pool. A seat missing from the pool counts as nothing staked.
    if (const std::string problem = amount_box_problem(panel.amount_text); !problem.empty()) {
        note = problem;
        note_color = BET_ERROR_TEXT;
    } else if (const std::optional<int64_t> stake = amount_box_stake(panel.amount_text);
               stake && panel.selected && panel.pool) {
        const PoolSlot* s = pool_slot(panel.pool, *panel.selected);
        const int64_t est = estimate_payout(*stake, panel.pool->total_pool, s ? s->total_staked : 0);
        note = "~" + credit_text(est) + " cr";
    }
    const float note_w = note.empty() ? 0.0f : measure_text(f.ui, note, 13.0f).width;
    if (!note.empty()) f.text_right(note, f.right - 8.0f, yb + 22.0f, 13.0f, note_color);
    // The typed text gives way to the word beside it, never the other way round.
    const float text_w = f.right - 8.0f - note_w - 8.0f - (f.x0 + 22.0f);
    draw_text(f.ui, fit_text(f.ui.text, panel.amount_text, 16.0f, text_w), f.x0 + 22.0f, yb + 23.0f, 16.0f,
              SPECTATOR_WHITE);
    return yb;
}

// Status line and the Place Bet button; returns the y below them.
float draw_place_bet(const PanelFrame& f, BettingPanelState& panel, float yb) {
    const float ys = yb + 44.0f;
    float yp = ys;
    if (!panel.status.empty()) {
        draw_text(f.ui, fit_text(f.ui.text, panel.status, 13.0f, CONTENT_W), f.left, ys + 14.0f, 13.0f,
                  panel.status_is_error ? BET_ERROR_TEXT : GOOD_TEXT);
        // A status line pushes the button down 22 pixels. Without one, the button sits directly at
        // yb + 44.
        yp = ys + 22.0f;
    }
    const bool placing = bet_pending(panel);
    // The button works only when logged in, with a seat chosen, while no bet is pending.
    const bool enabled = panel.token && panel.selected && !placing;
    fill_rect(f.ui.dl, f.left, yp, CONTENT_W, 36.0f, enabled ? BUTTON_ON : BUTTON_OFF);
    stroke_rect(f.ui.dl, f.left, yp, CONTENT_W, 36.0f, 1.0f, BUTTON_EDGE);
    // The label follows priority: a placing bet over checking bets, over a chosen seat.
    const char* label = panel.pending_place     ? "Placing..."
                        : panel.checking_bets ? "Checking bets..."
                        : panel.selected      ? "Place Bet"
                                              : "Select a player";
    const float label_w = measure_text(f.ui, label, 15.0f).width;
    // The label is centred on x0 + 155, the middle of the 310-wide panel.
    draw_text(f.ui, label, f.x0 + 155.0f - label_w / 2.0f, yp + 23.0f, 15.0f,
              enabled ? SPECTATOR_WHITE : BUTTON_TEXT_OFF);
    if (enabled && f.pressed_in(f.left, yp, CONTENT_W, 36.0f)) {
        // An amount that yields no stake is never sent. The status names the problem when
        // amount_box_problem gives one.
        if (const std::optional<int64_t> stake = amount_box_stake(panel.amount_text)) {
            panel.status = "Placing bet...";
            panel.status_is_error = false;
            place_bet(panel, *panel.selected, *stake);
        } else {
            const std::string problem = amount_box_problem(panel.amount_text);
            panel.status = problem.empty() ? "Enter a valid amount" : "Enter a valid amount: " + problem;
            panel.status_is_error = true;
        }
    }
    // The next section starts 50 below the button's top: 36 of button and 14 of gap.
    return yp + 50.0f;
}

void draw_bet_cards(const PanelFrame& f, const BettingPanelState& panel, std::span<const std::string> names, float y) {
    draw_line(f.ui.dl, f.x0 + 10.0f, y, f.x0 + 300.0f, y, 1.0f, RULE_OUTER);
    draw_text(f.ui, "YOUR BETS", f.left, y + 27.0f, 12.0f, HEADING_TEXT);
    draw_line(f.ui.dl, f.left, y + 32.0f, f.right, y + 32.0f, 1.0f, RULE_INNER);
    if (panel.bets.empty()) {
        draw_text(f.ui, bets_unknown(panel) ? "Your bets are unknown" : "No bets placed yet", f.left, y + 54.0f, 13.0f,
                  NO_BETS_TEXT);
        return;
    }
    // Cards are 44 high and step 49. Cards starting at or below the window's height are not drawn.
    float card = y + 40.0f;
    for (const ActiveBet& bet : panel.bets) {
        if (card >= f.ui.height) break;  // the cards below the window could never be seen
        fill_rect(f.ui.dl, f.left, card, CONTENT_W, 44.0f, ROW_FILL);
        stroke_rect(f.ui.dl, f.left, card, CONTENT_W, 44.0f, 1.0f, CARD_EDGE);
        fill_rect(f.ui.dl, f.x0 + 24.0f, card + 8.0f, 10.0f, 10.0f, PLAYER_COLORS[bet.player_slot & 7]);
        draw_text(f.ui, fit_text(f.ui.text, seat_label(names, bet.player_slot), 14.0f, 169.2f), f.x0 + 38.0f,
                  card + 17.0f, 14.0f, SPECTATOR_WHITE);
        draw_text(f.ui, credit_text(bet.amount) + " cr staked", f.x0 + 24.0f, card + 34.0f, 12.0f, CARD_STAKED);
        // Only the exact statuses "lost" and "won" get final labels. Any other status shows the
        // seat's current odds, or "pending" without them.
        if (bet.status == "lost") {
            f.text_right("LOST", f.right - 10.0f, card + 17.0f, 14.0f, LOST_TEXT);
        } else if (bet.status == "won") {
            f.text_right("WON", f.right - 10.0f, card + 17.0f, 14.0f, WON_TEXT);
        } else {
            const PoolSlot* s = pool_slot(panel.pool, bet.player_slot);
            const std::string odds = s && s->implied_odds ? odds_text(*s->implied_odds) : "pending";
            f.text_right(odds, f.right - 10.0f, card + 17.0f, 14.0f, BLUE_TEXT);
        }
        card += 49.0f;
    }
}

}  // namespace

// A missing balance shows "...". Values strictly between minus and plus one trillion are grouped
// in full; anything outside falls to credit_text's form.
std::string balance_text(const std::optional<int64_t>& balance) {
    if (!balance) return "...";
    // Grouped in full up to hundreds of billions; beyond, short enough for the header.
    if (*balance > -1'000'000'000'000 && *balance < 1'000'000'000'000) return group_thousands(*balance) + " cr";
    return credit_text(*balance) + " cr";
}

void draw_betting_panel(Ui& ui, BettingPanelState& panel, uint32_t frame_counter, std::span<const std::string> names,
                        std::optional<size_t>& highlighted) {
    // Answers are collected before the refresh check, so this frame's draw reflects any that have
    // arrived.
    collect_panel_answers(panel, ui.frame_time);
    refresh_if_due(panel, frame_counter);

    // The panel hugs the right edge. In a 1280-wide window x0 is 970, so content runs from 984 to
    // 1266.
    const float x0 = ui.width - BET_PANEL_W;
    const PanelFrame f{ui, x0, x0 + 14.0f, x0 + 296.0f, mouse_pressed(ui, MouseButton::Left), ui.input.mouse_x,
                       ui.input.mouse_y};
    fill_rect(ui.dl, x0, 0.0f, BET_PANEL_W, ui.height, BET_PANEL_BACKGROUND);
    draw_line(ui.dl, x0, 0.0f, x0, ui.height, 1.5f, BET_PANEL_EDGE);
    draw_header(f, panel);
    // Its own line below the pool's, room kept for it: nothing moves when it comes or goes. What
    // went wrong comes first and its reason last, so a cut loses only the reason.
    if (const std::optional<std::string> trouble = panel_trouble(panel)) {
        draw_text(ui, fit_text(ui.text, *trouble, 11.0f, CONTENT_W), f.left, BET_ROWS_TOP - 7.0f, 11.0f,
                  BET_ERROR_TEXT);
    }

    // With no players, next_y stays at BET_ROWS_TOP, so "YOUR BETS" starts where the rows would.
    float next_y = BET_ROWS_TOP;
    if (panel.num_players == 0) {
        draw_text(ui, "Waiting for match...", f.left, 101.0f, 14.0f, HEADING_TEXT);
    } else {
        const float start = BET_ROWS_TOP;
        if (panel.pool) {
            draw_text(ui, "Pool  " + credit_text(panel.pool->total_pool) + " cr", f.left, 100.0f, 13.0f, POOL_TEXT);
        } else {
            draw_text(ui, "Pool  ...", f.left, 100.0f, 13.0f, HEADING_TEXT);
        }
        for (size_t i = 0; i < panel.num_players; ++i) {
            // Row i sits at BET_ROWS_TOP + 43i, 38 high plus a 5-pixel gap. Rows at or below the
            // window are skipped, neither drawn nor clickable.
            const float y = start + 43.0f * static_cast<float>(i);
            if (y >= ui.height) break;  // nor seen nor clicked below the window
            draw_seat_row(f, panel, names, i, y, highlighted);
        }
        // The amount box is placed after all num_players rows even when some were skipped. With 3
        // players its label area starts at BET_ROWS_TOP + 129 + 10.
        const float yb = draw_amount(f, panel, start + 43.0f * static_cast<float>(panel.num_players) + 10.0f);
        next_y = draw_place_bet(f, panel, yb);
    }
    draw_bet_cards(f, panel, names, next_y);
}

}  // namespace quill
