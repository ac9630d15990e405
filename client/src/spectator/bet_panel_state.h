// The bet-on-winner panel's state and its web requests, each on a short-lived thread of its own.
//
// Every request runs through web/request_thread.h, so it owns everything it touches. Dropping
// the panel cancels its reads; a bet being placed still reaches the service. Balance, bets and
// placing a bet go on the account's lane, so a balance or bet list asked for after a bet was
// placed answers with that bet; one on its way when the bet is placed is dropped and asked for
// again, and the bet never waits for it. Balance, bets and pool have at most one request each in
// flight: asking again while one runs (or while its kind waits its back-off after a failure) is
// noted, and one new request starts when it may, however often it was asked for meanwhile. Bets and pool belong to the
// match they were asked for: an answer that arrives after a new match began is thrown away. A
// thread that cannot be started answers with an error at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/retry_backoff.h"
#include "web/bet_requests.h"
#include "web/request_thread.h"

namespace quill {

// One request's single answer: the value or the error text.
template <typename T>
using PanelAnswer = WebResult<T>;
template <typename T>
using PendingAnswer = std::optional<RequestAnswer<T>>;

// A kind of request of which at most one is in flight.
template <typename T>
struct PanelRequest {
    PendingAnswer<T> in_flight;
    uint32_t match = 0;  // the panel's match number when it started
    bool again = false;  // asked for while one was in flight or backing off: starts after
    RetryBackoff retry;  // after a failed answer of this kind
    std::optional<WebError> failure;  // the last answer's, until one is read
    bool busy() const { return in_flight.has_value() || again; }
};

struct BettingPanelState {
    std::optional<int64_t> balance;   // last received
    std::optional<size_t> selected;   // seat chosen for the next bet
    PanelRequest<int64_t> pending_balance;
    PanelRequest<std::vector<ActiveBet>> pending_bets;
    PendingAnswer<PlacedBet> pending_place;  // the button waits for it
    PanelRequest<Pool> pending_pool;
    uint32_t match_number = 0;  // raised by every new match on the feed
    std::string match_id;
    std::string api_url;
    std::vector<ActiveBet> bets;
    std::string amount_text = "100";
    std::string status;
    bool status_is_error = false;
    // A bet went but no answer came: what happened to it, while the button waits for a bet list
    // asked after it, so that no second bet goes before the player has seen the first.
    std::optional<std::string> bet_in_doubt;
    bool checking_bets = false;
    bool bets_read = false;  // a bet list of this match has been read
    std::optional<std::string> token;  // none: nobody signed in
    std::optional<Pool> pool;
    size_t num_players = 0;  // from every frame; 0 until the first
    uint32_t last_refresh_frame = 0;
    bool amount_focused = false;
};

BettingPanelState new_betting_panel(std::string match_id, std::optional<std::string> token, std::string api_url);

// The user's bets on this match; nothing without a token.
void fetch_bets(BettingPanelState& panel);
// The match's pool; needs no token.
void fetch_pool(BettingPanelState& panel);
// The account's balance; nothing without a token.
void fetch_balance(BettingPanelState& panel);
// A bet of `amount` on `seat`; nothing without a token. It waits for no read: a balance or bet
// list still on its way is dropped and asked for again behind the bet, so neither can show what
// was there before it.
void place_bet(BettingPanelState& panel, size_t seat, int64_t amount);

// A new match on the same feed: bets, pool, selection and status forgotten, answers still due
// for the old match refused, then the pool and (with a token) the bets asked for again.
void reset_for_new_match(BettingPanelState& panel);

// Takes the answers that have arrived (a request not answered yet stays in flight) and
// applies them: balance, bets and pool replace what is shown; their errors keep what is shown
// and make that kind wait its back-off before it is asked again. A placed bet (any answer of
// success) clears the selection and refreshes bets and pool at once: "Bet placed!" with its new
// balance, or "Bet placed! Balance unknown: {why}" and the balance asked again. A refused one
// shows its error text in red and keeps the selection. One whose outcome is unknown (sent, no
// answer) says so in red ("Bet outcome unknown: checking your bets ({why})", then "... see your
// bets ..."), keeps the selection and asks for balance and bets again; the button waits until
// those bets are in. Then starts the requests that were asked for while their kind
// was in flight or backing off, once it may. `seconds`: the screen time since the last call.
void collect_panel_answers(BettingPanelState& panel, float seconds = 0.0f);

// The longest back-off of the panel's reads that is running; none while all may ask.
const RetryBackoff* panel_backoff(const BettingPanelState& panel);
// What that back-off waits after: "Service not answering -- retrying in N s", or for an answer
// that came but could not be read, "Read error -- retrying in N s: {why}" ("Parse error" for
// one that is no JSON or not what was asked). None while all may ask.
std::optional<std::string> panel_trouble(const BettingPanelState& panel);

// Signed in, no bet list of this match read yet, and the last asking failed: an empty list is
// no claim that nothing was bet, and says so.
bool bets_unknown(const BettingPanelState& panel);

// Place Bet waits: a bet on its way, or one whose outcome is unknown until its bets are in.
bool bet_pending(const BettingPanelState& panel);

}  // namespace quill
