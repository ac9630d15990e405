// The user's bets on a finished network match, asked once from the web API for the result panel.
#include "network/net_bets.h"

#include "web/answer_fields.h"
#include "web/bet_requests.h"

namespace quill {
namespace {

// The prediction is JSON text inside the JSON answer; a bet whose seat is not given counts as
// a bet on seat 0. A seat given that cannot be read is noted in `unread`.
uint64_t predicted_slot(JsonValue bet, UnreadField& unread) {
    const std::optional<std::string> text = read_text(bet, "prediction");
    if (!text) return 0;
    const Result<JsonDocument> doc = parse_json(*text);
    if (!doc) return 0;
    return read_count(doc->root(), "playerSlot", unread).value_or(0);
}

}  // namespace

HttpRequest net_bets_request(std::string_view api, std::string_view match_id, const std::optional<std::string>& bearer) {
    HttpRequest r = bets_request(api, match_id, bearer);
    r.total_timeout_ms = NET_BETS_TIMEOUT_MS;
    r.connect_timeout_ms = std::min(r.connect_timeout_ms, NET_BETS_TIMEOUT_MS);
    return r;
}

Result<std::vector<NetBetRecord>> read_net_bets(JsonValue answer) {
    std::vector<NetBetRecord> out;
    const std::optional<JsonValue> list = answer_member(answer, "bets");
    if (!list || !list->is_array()) return out;
    UnreadField unread;
    for (JsonValue e : list->elements()) {
        if (out.size() == MAX_KEPT_BETS) break;
        NetBetRecord b;
        b.player_slot = predicted_slot(e, unread);
        b.amount = read_integer(e, "amount", unread).value_or(0);
        b.payout = read_integer(e, "payout", unread).value_or(0);
        if (unread.any()) return Error{unread.reason};
        b.won = read_text(e, "status") == std::optional<std::string>("won");
        out.push_back(b);
    }
    return out;
}

WebResult<std::vector<NetBetRecord>> fetch_net_bets(std::string_view api, std::string_view match_id,
                                                    const std::optional<std::string>& bearer) {
    WebResult<JsonDocument> doc = fetch_json(net_bets_request(api, match_id, bearer));
    if (!doc) return std::move(doc).error();
    return read_answer(read_net_bets(doc->root()));
}

}  // namespace quill
