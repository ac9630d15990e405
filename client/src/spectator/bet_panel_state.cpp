// The bet-on-winner panel's state and its web requests, each on a short-lived thread of its own.
#include "spectator/bet_panel_state.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <thread>
#include <utility>

#include "web/account_requests.h"

namespace quill {

namespace {

// `work` runs on a detached thread and its result is the channel's one message. The thread owns
// `work` (and so its copies) and the sending end; a send after the panel is gone is ignored.
template <typename T, typename Work>
Receiver<PanelAnswer<T>> start_request(Work work) {
    auto [sender, receiver] = make_channel<PanelAnswer<T>>();
    try {
        std::thread([work = std::move(work), sender = std::move(sender)]() mutable {
            sender.send(work());
        }).detach();
    } catch (const std::exception&) {
        std::fputs("failed to spawn thread\n", stderr);
        std::_Exit(EXIT_FAILURE);
    }
    return std::move(receiver);
}

// The delivered answer, if any; none while the request is in flight or its thread ended silently.
template <typename T>
std::optional<PanelAnswer<T>> take_answer(PendingAnswer<T>& pending) {
    if (!pending) return std::nullopt;
    Received<PanelAnswer<T>> r = pending->try_receive();
    if (r.status != ReceiveStatus::Value) return std::nullopt;
    pending.reset();
    return std::move(r.value);
}

}  // namespace

BettingPanelState new_betting_panel(std::string match_id, std::optional<std::string> token, std::string api_url) {
    BettingPanelState p;
    p.match_id = std::move(match_id);
    p.token = std::move(token);
    p.api_url = std::move(api_url);
    return p;
}

void fetch_bets(BettingPanelState& panel) {
    if (!panel.token) return;
    panel.pending_bets = start_request<std::vector<ActiveBet>>(
        [api = panel.api_url, match = panel.match_id, token = panel.token] { return fetch_bets(api, match, token); });
}

void fetch_pool(BettingPanelState& panel) {
    panel.pending_pool =
        start_request<Pool>([api = panel.api_url, match = panel.match_id] { return fetch_pool(api, match); });
}

void fetch_balance(BettingPanelState& panel) {
    if (!panel.token) return;
    panel.pending_balance =
        start_request<int64_t>([api = panel.api_url, token = *panel.token] { return fetch_balance(api, token); });
}

void place_bet(BettingPanelState& panel, size_t seat, int64_t amount) {
    if (!panel.token) return;
    panel.pending_place = start_request<int64_t>(
        [api = panel.api_url, token = *panel.token, match = panel.match_id, seat, amount] {
            return place_bet(api, token, match, amount, seat);
        });
}

void reset_for_new_match(BettingPanelState& panel) {
    panel.bets.clear();
    panel.pool.reset();
    panel.selected.reset();
    panel.status.clear();
    panel.status_is_error = false;
    fetch_pool(panel);
    fetch_bets(panel);
}

void collect_panel_answers(BettingPanelState& panel) {
    if (auto a = take_answer(panel.pending_balance); a && a->ok()) panel.balance = a->value();
    if (auto a = take_answer(panel.pending_bets); a && a->ok()) panel.bets = std::move(*a).value();
    if (auto a = take_answer(panel.pending_place)) {
        if (a->ok()) {
            panel.balance = a->value();
            panel.status = "Bet placed!";
            panel.status_is_error = false;
            panel.selected.reset();
            fetch_bets(panel);
            fetch_pool(panel);
        } else {
            panel.status = a->message();
            panel.status_is_error = true;
        }
    }
    if (auto a = take_answer(panel.pending_pool); a && a->ok()) panel.pool = std::move(*a).value();
}

}  // namespace quill
