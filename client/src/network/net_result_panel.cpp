// The result panel of a network match: the result, the user's bets on it and their net gain.
#include "network/net_result_panel.h"

#include <limits>
#include <utility>

#include "network/net_draw.h"
#include "ui/fit_text.h"

namespace quill {
namespace {

constexpr float RESULT_PANEL_W = 440.0f;
constexpr float RESULT_PANEL_H = 320.0f;
constexpr Color RESULT_DIM{0.0f, 0.0f, 0.0f, 210.0f / 255.0f};
constexpr Color RESULT_FILL = rgb255(20, 22, 30);
constexpr Color RESULT_PANEL_EDGE = rgb255(60, 70, 100, 200);
constexpr Color ROW_TEXT = rgb255(200, 200, 210);
constexpr Color WON = rgb255(80, 220, 120);
constexpr Color LOST = rgb255(220, 80, 80);
constexpr Color RESULT_RULE = rgb255(60, 70, 100, 180);
constexpr Color RESULT_NET_LABEL = rgb255(160, 160, 180);
constexpr Color RESULT_NO_BETS = rgb255(120, 120, 140);
constexpr Color HINT = rgb255(130, 130, 150, 220);
constexpr float REASON_SIZE = 12.0f;
constexpr float REASON_W = 400.0f;  // the rows' width: a failure's reason keeps one line of it

// On overflow returns the limit it overflowed toward: upward when b is positive, so max + 1 gives
// max.
int64_t saturating_add(int64_t a, int64_t b) {
    int64_t r = 0;
    if (!__builtin_add_overflow(a, b, &r)) return r;
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

// Subtracting a negative overflows upward, so min - 1 gives min and max - (-1) gives max.
int64_t saturating_sub(int64_t a, int64_t b) {
    int64_t r = 0;
    if (!__builtin_sub_overflow(a, b, &r)) return r;
    return b < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

}  // namespace

// While a request is out, each call only polls it: an answer fills the bets and their net, or the
// failure text; no answer yet does nothing, and the early return keeps the request from being sent
// again.
void request_bets_once(ResultBets& bets, std::string_view api, std::string_view match_id,
                       const std::optional<std::string>& bearer) {
    if (bets.request) {
        if (std::optional<WebResult<std::vector<NetBetRecord>>> answer = take_answer(bets.request)) {
            if (*answer) {
                bets.bets = std::move(**answer);
                bets.net = net_gain(bets.bets);
            } else {
                bets.failure = web_failure_text(answer->error());
            }
        }
        return;
    }
    // With no match id nothing is sent and `requested` stays false, so a later call with an id can
    // still ask.
    if (bets.requested || match_id.empty()) return;
    bets.requested = true;
    bets.request = start_request<std::vector<NetBetRecord>>(
        [api = std::string(api), match = std::string(match_id), bearer] {
            return fetch_net_bets(api, match, bearer);
        },
        RequestRoute::read_on(account_lane()));
}

int64_t net_gain(std::span<const NetBetRecord> bets) {
    int64_t net = 0;
    // Per bet the payout is added when won, then the amount subtracted: a won 100 paying 150 gives
    // +50, a lost 100 gives -100.
    for (const NetBetRecord& b : bets) net = saturating_sub(saturating_add(net, b.won ? b.payout : 0), b.amount);
    return net;
}

void draw_net_result_panel(Ui& ui, std::string_view result_text, std::span<const std::string> labels,
                           const ResultBets& bets) {
    fill_rect(ui.dl, 0.0f, 0.0f, ui.width, ui.height, RESULT_DIM);
    const float left = (ui.width - RESULT_PANEL_W) / 2.0f;
    const float top = (ui.height - RESULT_PANEL_H) / 2.0f;
    const float cx = left + RESULT_PANEL_W / 2.0f;
    // Rows run from left + 20 to left + 420, 20 px in from each side of the 440-px panel.
    const float right = left + 420.0f;
    fill_rect(ui.dl, left, top, RESULT_PANEL_W, RESULT_PANEL_H, RESULT_FILL);
    stroke_rect(ui.dl, left, top, RESULT_PANEL_W, RESULT_PANEL_H, 1.5f, RESULT_PANEL_EDGE);
    draw_text_centred(ui, result_text, cx, top + 48.0f, 36.0f, NET_WHITE);

    if (!bets.bets.empty()) {
        float y = top + 95.0f;
        for (const NetBetRecord& b : bets.bets) {
            // Rows below the window are neither laid out nor drawn; the net, summed once, counts them.
            if (y - 20.0f > ui.height) break;
            // A seat beyond the labels is shown as "?".
            const std::string who = b.player_slot < labels.size() ? labels[b.player_slot] : std::string("?");
            const Color c = b.won ? WON : LOST;
            const std::string_view outcome = b.won ? "WON" : "LOST";
            const std::string amount = b.won ? "+" + std::to_string(b.payout) : "-" + std::to_string(b.amount);
            // The name gives way to the outcome and the service's amount on the row.
            const float room = right - (left + 20.0f) - measure_text(ui, amount, 15.0f).width -
                               measure_text(ui, outcome, 13.0f).width - 8.0f - 12.0f;
            const std::string first = fit_text(ui.text, "Bet on " + who, 15.0f, room);
            draw_text(ui, first, left + 20.0f, y, 15.0f, ROW_TEXT);
            draw_text(ui, outcome, left + 20.0f + measure_text(ui, first, 15.0f).width + 8.0f, y, 13.0f, c);
            draw_text_right(ui, amount, right, y, 15.0f, c);
            y += 30.0f;
        }
        // Placed from the full count of bets, not the rows drawn, so it also sits below any rows
        // cut off at the window's bottom.
        const float line_y = top + 95.0f + 30.0f * static_cast<float>(bets.bets.size()) + 4.0f;
        draw_line(ui.dl, left + 20.0f, line_y, right, line_y, 1.0f, RESULT_RULE);
        draw_text(ui, "Net", left + 20.0f, line_y + 22.0f, 15.0f, RESULT_NET_LABEL);
        const int64_t net = bets.net;
        // A zero net shows as "+0" in the won colour; to_string supplies the minus sign of a
        // negative net.
        if (net >= 0) {
            draw_text_right(ui, "+" + std::to_string(net), right, line_y + 22.0f, 15.0f, WON);
        } else {
            draw_text_right(ui, std::to_string(net), right, line_y + 22.0f, 15.0f, LOST);
        }
    } else if (bets.failure) {
        // Nothing read is no claim that nothing was bet.
        draw_text_centred(ui, "Your bets are unknown", cx, top + 110.0f, 16.0f, RESULT_NO_BETS);
        draw_text_centred(ui, fit_text(ui.text, *bets.failure, REASON_SIZE, REASON_W), cx, top + 134.0f, REASON_SIZE,
                          RESULT_NO_BETS);
    } else if (bets.requested && !bets.request) {
        draw_text_centred(ui, "No bets placed", cx, top + 110.0f, 16.0f, RESULT_NO_BETS);
    }
    draw_text_centred(ui, "Press ESC to return to menu", cx, top + 302.0f, 14.0f, HINT);
}

}  // namespace quill
