// The user's bets on a finished network match, asked once from the web API for the result panel.
#include "network/net_bets.h"

#include "web/answer_fields.h"
#include "web/bet_requests.h"

namespace quill {
namespace {

// The prediction is JSON text inside the JSON answer; a bet whose seat cannot be read counts as
// a bet on seat 0.
uint64_t predicted_slot(JsonValue bet) {
    const std::optional<std::string> text = read_text(bet, "prediction");
    if (!text) return 0;
    const Result<JsonDocument> doc = parse_json(*text);
    if (!doc) return 0;
    return read_count(doc->root(), "playerSlot").value_or(0);
}

}  // namespace

HttpRequest net_bets_request(std::string_view api, std::string_view match_id, const std::optional<std::string>& bearer) {
    HttpRequest r = bets_request(api, match_id, bearer);
    r.total_timeout_ms = NET_BETS_TIMEOUT_MS;
    r.connect_timeout_ms = std::min(r.connect_timeout_ms, NET_BETS_TIMEOUT_MS);
    return r;
}

std::vector<NetBetRecord> read_net_bets(JsonValue answer) {
    std::vector<NetBetRecord> out;
    const std::optional<JsonValue> list = answer_member(answer, "bets");
    if (!list || !list->is_array()) return out;
    for (JsonValue e : list->elements()) {
        if (out.size() == MAX_KEPT_BETS) break;
        NetBetRecord b;
        b.player_slot = predicted_slot(e);
        b.amount = read_integer(e, "amount").value_or(0);
        b.payout = read_integer(e, "payout").value_or(0);
        b.won = read_text(e, "status") == std::optional<std::string>("won");
        out.push_back(b);
    }
    return out;
}

std::vector<NetBetRecord> fetch_net_bets(std::string_view api, std::string_view match_id,
                                         const std::optional<std::string>& bearer) {
    WebResult<JsonDocument> doc = fetch_json(net_bets_request(api, match_id, bearer));
    if (!doc) return {};
    return read_net_bets(doc->root());
}

}  // namespace quill
