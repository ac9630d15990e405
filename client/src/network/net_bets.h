// The user's bets on a finished network match, asked once from the web API for the result panel.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "web/http.h"

namespace quill {

inline constexpr uint32_t NET_BETS_TIMEOUT_MS = 10'000;

struct NetBetRecord {
    uint64_t player_slot = 0;  // the seat bet on
    int64_t amount = 0;
    int64_t payout = 0;
    bool won = false;
    friend bool operator==(const NetBetRecord&, const NetBetRecord&) = default;
};

// GET api + "/bets?matchId=" + the percent-encoded id, 10 s at most; the bearer token goes only
// over https or to this machine (the request layer's rule).
HttpRequest net_bets_request(std::string_view api, std::string_view match_id, const std::optional<std::string>& bearer);

// Every element of the "bets" array: the seat from the "playerSlot" of the JSON text held in
// "prediction" (0 when it is not given), "amount" and "payout" as signed 64-bit integers (else
// 0), won when "status" is "won". No "bets" array: an empty list. A number that is there but
// cannot be read (answer_fields.h) refuses the answer with its reason: a bet shown with another
// amount or seat would be a claim. Keeps the first MAX_KEPT_BETS (web/bet_requests.h).
Result<std::vector<NetBetRecord>> read_net_bets(JsonValue answer);

// Blocks for the request. Failures keep their kind and text; an answer read_net_bets refuses is
// a Parse error.
WebResult<std::vector<NetBetRecord>> fetch_net_bets(std::string_view api, std::string_view match_id,
                                                    const std::optional<std::string>& bearer);

}  // namespace quill
