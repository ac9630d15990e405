// The bet-on-winner panel's state and its web requests, each on a short-lived thread of its own.
#include "spectator/bet_panel_state.h"

#include <utility>

#include "web/account_requests.h"

namespace quill {

namespace {

// The request's answer once it has come, or none: still in flight, or asked for another match
// than `match` (then dropped).
template <typename T>
std::optional<PanelAnswer<T>> take_panel_answer(PanelRequest<T>& request, std::optional<uint32_t> match) {
    if (!request.in_flight) return std::nullopt;
    std::optional<PanelAnswer<T>> answer = request.in_flight->take();
    if (!answer) return std::nullopt;
    request.in_flight.reset();
    if (answer->ok()) {
        reset_backoff(request.retry);
        request.failure.reset();
    } else {
        back_off(request.retry);
        request.failure = answer->error();
    }
    if (match && request.match != *match) return std::nullopt;
    return answer;
}

// Asked for, none of its kind in flight and its back-off over: the one place that says when a
// read may go.
template <typename T>
bool due(const PanelRequest<T>& r) {
    return r.again && !r.in_flight && may_retry(r.retry);
}

// Notes that the request is asked for and starts it when it is due; one not due yet starts when
// collect_panel_answers finds it due.
template <typename T, typename Work>
void ask(PanelRequest<T>& request, uint32_t match, Work work, RequestRoute route) {
    request.again = true;
    if (!due(request)) return;
    request.in_flight = start_request<T>(std::move(work), route);
    request.match = match;
    request.again = false;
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
    ask(panel.pending_bets, panel.match_number,
        [api = panel.api_url, match = panel.match_id, token = panel.token] { return fetch_bets(api, match, token); },
        RequestRoute::read_on(account_lane()));
}

void fetch_pool(BettingPanelState& panel) {
    ask(panel.pending_pool, panel.match_number,
        [api = panel.api_url, match = panel.match_id] { return fetch_pool(api, match); }, RequestRoute::unordered_read());
}

void fetch_balance(BettingPanelState& panel) {
    if (!panel.token) return;
    ask(panel.pending_balance, panel.match_number,
        [api = panel.api_url, token = *panel.token] { return fetch_balance(api, token); },
        RequestRoute::read_on(account_lane()));
}

// A read on its way when a bet is placed may answer with what was there before the bet: it is
// dropped (cancelled), and asked for again behind the bet.
template <typename T>
void overtake(PanelRequest<T>& read) {
    if (!read.in_flight) return;
    read.in_flight.reset();
    read.again = true;
}

void place_bet(BettingPanelState& panel, size_t seat, int64_t amount) {
    if (!panel.token) return;
    panel.pending_place = start_request<PlacedBet>(
        [api = panel.api_url, token = *panel.token, match = panel.match_id, seat, amount] {
            return place_bet(api, token, match, amount, seat);
        },
        RequestRoute::write_on(account_lane(), WhenDropped::Finish, "bet"));
    overtake(panel.pending_balance);
    overtake(panel.pending_bets);
}

void reset_for_new_match(BettingPanelState& panel) {
    panel.match_number += 1;
    panel.bets.clear();
    panel.pool.reset();
    panel.selected.reset();
    panel.status.clear();
    panel.status_is_error = false;
    panel.bet_in_doubt.reset();
    panel.checking_bets = false;
    panel.bets_read = false;
    fetch_pool(panel);
    fetch_bets(panel);
}

const RetryBackoff* panel_backoff(const BettingPanelState& panel) {
    const RetryBackoff* longest = nullptr;
    for (const RetryBackoff* b : {&panel.pending_balance.retry, &panel.pending_bets.retry, &panel.pending_pool.retry}) {
        if (!may_retry(*b) && (!longest || b->wait_s > longest->wait_s)) longest = b;
    }
    return longest;
}

std::optional<std::string> panel_trouble(const BettingPanelState& panel) {
    const RetryBackoff* waiting = panel_backoff(panel);
    if (!waiting) return std::nullopt;
    const std::optional<WebError>* failure = nullptr;
    if (waiting == &panel.pending_balance.retry) failure = &panel.pending_balance.failure;
    if (waiting == &panel.pending_bets.retry) failure = &panel.pending_bets.failure;
    if (waiting == &panel.pending_pool.retry) failure = &panel.pending_pool.failure;
    // The service answered, and what it said could not be read: it is not silent.
    if (failure && *failure && (*failure)->kind != WebFailure::Transport) {
        const char* what = (*failure)->kind == WebFailure::Read ? "Read error" : "Parse error";
        return std::string(what) + " -- " + retry_text(*waiting) + ": " + (*failure)->message;
    }
    return "Service not answering -- " + retry_text(*waiting);
}

bool bets_unknown(const BettingPanelState& panel) {
    return panel.token && !panel.bets_read && panel.pending_bets.failure.has_value();
}

bool bet_pending(const BettingPanelState& panel) { return panel.pending_place.has_value() || panel.checking_bets; }

namespace {

// What matters first: a long reason is what a narrow panel cuts.
std::string doubt_text(const std::string& why, bool checked) {
    return std::string("Bet outcome unknown: ") + (checked ? "see your bets" : "checking your bets") + " (" + why + ")";
}

void take_bet_answer(BettingPanelState& panel, PanelAnswer<PlacedBet> answer) {
    if (answer.ok()) {
        const PlacedBet& placed = answer.value();
        panel.status_is_error = false;
        panel.selected.reset();
        if (placed.new_balance) {
            panel.balance = placed.new_balance;
            panel.status = "Bet placed!";
        } else {
            // The bet stands; only the balance it left is unknown.
            panel.balance.reset();
            panel.status = "Bet placed! Balance unknown: " + placed.balance_unknown;
            reset_backoff(panel.pending_balance.retry);
            fetch_balance(panel);
        }
        // The player's own bet: its lists are asked for at once, whatever earlier reads met.
        reset_backoff(panel.pending_bets.retry);
        reset_backoff(panel.pending_pool.retry);
        fetch_bets(panel);
        fetch_pool(panel);
        return;
    }
    if (answer.error().request_sent) {
        // It may stand: the bet list, asked from now on, tells; the button waits for it.
        panel.bet_in_doubt = answer.message();
        panel.checking_bets = true;
        panel.status = doubt_text(*panel.bet_in_doubt, false);
        panel.status_is_error = true;
        overtake(panel.pending_bets);
        overtake(panel.pending_balance);
        reset_backoff(panel.pending_bets.retry);
        reset_backoff(panel.pending_balance.retry);
        fetch_bets(panel);
        fetch_balance(panel);
        return;
    }
    panel.status = answer.message();
    panel.status_is_error = true;
}

}  // namespace

void collect_panel_answers(BettingPanelState& panel, float seconds) {
    pass_time(panel.pending_balance.retry, seconds);
    pass_time(panel.pending_bets.retry, seconds);
    pass_time(panel.pending_pool.retry, seconds);
    // The balance is the account's, whatever match is on.
    if (auto a = take_panel_answer(panel.pending_balance, std::nullopt); a && a->ok()) panel.balance = a->value();
    if (auto a = take_panel_answer(panel.pending_bets, panel.match_number); a && a->ok()) {
        panel.bets = std::move(*a).value();
        panel.bets_read = true;
        if (panel.checking_bets && panel.bet_in_doubt) panel.status = doubt_text(*panel.bet_in_doubt, true);
        panel.checking_bets = false;
    }
    if (auto a = take_answer(panel.pending_place)) take_bet_answer(panel, std::move(*a));
    if (auto a = take_panel_answer(panel.pending_pool, panel.match_number); a && a->ok()) panel.pool = std::move(*a).value();
    if (panel.pending_balance.again) fetch_balance(panel);
    if (panel.pending_bets.again) fetch_bets(panel);
    if (panel.pending_pool.again) fetch_pool(panel);
}

}  // namespace quill
