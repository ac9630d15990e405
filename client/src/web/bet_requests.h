// The web API's betting requests for live matches: the user's bets, a match's pool, placing a bet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "web/http.h"

namespace quill {

// Bets kept from one answer, by both panels that show them (the spectator's and a network
// match's result panel): the first 1,000 in the answer's order, far more than anyone places on
// one match. A panel draws each bet it keeps as a row, so an answer of 140,000 would cost every
// frame.
inline constexpr size_t MAX_KEPT_BETS = 1'000;

// Seats a pool answer can name for the panel: below 256, the most a spectator feed can list.
inline constexpr size_t MAX_POOL_SEATS = 256;

struct ActiveBet {
    size_t player_slot = 0;  // the seat bet on, 0-based
    int64_t amount = 0;
    std::optional<int64_t> payout;
    std::string status = "active";  // "won", "lost" or the service's other texts
};

struct PoolSlot {
    std::optional<double> implied_odds;
    size_t slot = 0;
    int64_t total_staked = 0;
    uint32_t bet_count = 0;
};

struct Pool {
    // At most one per seat, ascending by seat, so that a seat's slot is found by halving.
    std::vector<PoolSlot> slots;
    int64_t total_pool = 0;
    int64_t distributable = 0;
};

// GET api + "/bets?matchId=" + the percent-encoded match id, with the token when given.
HttpRequest bets_request(std::string_view api, std::string_view match_id, const std::optional<std::string>& token);
// GET api + "/pool/" + the percent-encoded match id.
HttpRequest pool_request(std::string_view api, std::string_view match_id);
// POST api + "/bets" with the token and {"amount","matchId","playerSlot"}.
HttpRequest place_bet_request(std::string_view api, std::string_view token, std::string_view match_id,
                              int64_t amount, size_t player_slot);

// "no bets array" without a "bets" array; elements missing "playerSlot" or "amount" are
// skipped. A number that is there but cannot be read (answer_fields.h) refuses the whole answer
// with its reason: a bet hidden from the list could be placed twice. Keeps the first
// MAX_KEPT_BETS, each status cut as service_text.h says.
Result<std::vector<ActiveBet>> read_bets(JsonValue answer);
// Slots missing "slot", "totalStaked" or "betCount" are skipped; "betCount" keeps its low 32 bits.
// Keeps the first slot of each seat below MAX_POOL_SEATS (a seat's first slot is the one shown),
// ordered by seat. A number that cannot be read refuses the whole answer, as for the bets.
Result<Pool> read_pool(JsonValue answer);
// The pool's slot of `seat`, or none.
const PoolSlot* find_pool_slot(const Pool& pool, size_t seat);

// A bet the service took: its answer's new balance, or why the balance is unknown.
struct PlacedBet {
    std::optional<int64_t> new_balance;
    std::string balance_unknown;  // without a new balance: why ("no newBalance in the answer", the reader's text)
};
// The answer's "error" text (cut as service_text.h says) is the service refusing the bet, and
// wins over anything else; otherwise the bet was placed, with "newBalance" or without it.
Result<PlacedBet> read_place_bet(JsonValue answer);

// Each blocks its thread for the request; errors carry the client's, the reader's or the JSON
// reader's text, or "no bets array" / an unreadable field's reason (Parse kind).
WebResult<std::vector<ActiveBet>> fetch_bets(std::string_view api, std::string_view match_id,
                                             const std::optional<std::string>& token);
WebResult<Pool> fetch_pool(std::string_view api, std::string_view match_id);
// An answer of success (below 400) means the bet was placed: a body that cannot be read, is not
// JSON or holds no readable "newBalance" gives a placed bet whose balance is unknown, never an
// error. Errors: the service refused it (status 400 and above; an "error" text, Parse kind), it
// never left (Transport), or its outcome is unknown: sent, but no answer came (Transport,
// `request_sent`).
WebResult<PlacedBet> place_bet(std::string_view api, std::string_view token, std::string_view match_id, int64_t amount,
                               size_t player_slot);

}  // namespace quill
