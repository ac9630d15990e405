// The result panel of a network match: the result, the user's bets on it and their net gain.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "network/net_bets.h"
#include "platform/ui.h"
#include "web/request_thread.h"

namespace quill {

// The bets shown on the panel; asked for at most once per match.
struct ResultBets {
    bool requested = false;
    std::vector<NetBetRecord> bets;
    // net_gain of `bets`, summed once as the answer is taken: a frame draws it without walking them.
    int64_t net = 0;
    // The request on its way, on a thread of its own and the account's lane; the bets count once
    // it has answered. Dropping the panel cancels it.
    std::optional<RequestAnswer<std::vector<NetBetRecord>>> request;
    // The request failed, or its answer could not be read: why (web_failure_text).
    std::optional<std::string> failure;
};

// Called by every frame of the panel. On the first, and only with a match id: marks the request
// made (it is never repeated, whatever its outcome) and sends it (fetch_net_bets) on a thread
// of its own; a later frame that finds its answer takes it.
void request_bets_once(ResultBets& bets, std::string_view api, std::string_view match_id,
                       const std::optional<std::string>& bearer);

// Dims the screen and draws the centred 440 x 320 panel: the result text, one row per bet with
// WON or LOST and its amount, the net line, "No bets placed" once a request has found none
// (nothing while it is on its way), "Your bets are unknown" and why once it has failed, and the
// escape hint. Player labels name the seats; a seat
// beyond them shows "?".
void draw_net_result_panel(Ui& ui, std::string_view result_text, std::span<const std::string> labels,
                           const ResultBets& bets);

// Sum over the bets of (payout when won, else 0) - amount, saturating at the i64 limits.
int64_t net_gain(std::span<const NetBetRecord> bets);

}  // namespace quill
