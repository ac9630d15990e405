// The web API's betting requests for live matches: the user's bets, a match's pool, placing a bet.
#include "web/bet_requests.h"

#include <algorithm>
#include <bitset>

#include "web/address.h"
#include "web/answer_fields.h"
#include "web/service_text.h"

namespace quill {

// Without a token the request goes with no Authorization header, because perform adds that header
// only when a token is set.
HttpRequest bets_request(std::string_view api, std::string_view match_id, const std::optional<std::string>& token) {
    HttpRequest r;
    r.url = std::string(api) + "/bets?matchId=" + percent_encode(match_id);
    r.bearer_token = token;
    return r;
}

// The pool is asked for without any token.
HttpRequest pool_request(std::string_view api, std::string_view match_id) {
    HttpRequest r;
    r.url = std::string(api) + "/pool/" + percent_encode(match_id);
    return r;
}

HttpRequest place_bet_request(std::string_view api, std::string_view token, std::string_view match_id,
                              int64_t amount, size_t player_slot) {
    JsonWriter w;  // keys in ascending byte order
    w.begin_object();
    w.field("amount", amount);
    w.field("matchId", match_id);
    // The seat is written as an unsigned 64-bit count.
    w.field("playerSlot", uint64_t{player_slot});
    w.end_object();
    HttpRequest r;
    r.method = HttpMethod::Post;
    r.url = std::string(api) + "/bets";
    r.bearer_token = std::string(token);
    r.json_body = w.take();
    return r;
}

Result<std::vector<ActiveBet>> read_bets(JsonValue answer) {
    const std::optional<JsonValue> list = answer_member(answer, "bets");
    if (!list || !list->is_array()) return Error{"no bets array"};
    std::vector<ActiveBet> bets;
    UnreadField unread;
    for (JsonValue e : list->elements()) {
        // The cap is checked before any field is read, so elements past the first MAX_KEPT_BETS
        // can neither be kept nor refuse the answer with an unreadable field.
        if (bets.size() == MAX_KEPT_BETS) break;
        const std::optional<uint64_t> slot = read_count(e, "playerSlot", unread);
        const std::optional<int64_t> amount = read_integer(e, "amount", unread);
        const std::optional<int64_t> payout = read_integer(e, "payout", unread);
        // `unread` is shared by every element, so the first unreadable field refuses the whole
        // answer, bets read before it included.
        if (unread.any()) return Error{unread.reason};
        // A bet whose slot or amount is absent but not unreadable is dropped, while a missing
        // payout just stays empty.
        if (!slot || !amount) continue;
        ActiveBet b;
        b.player_slot = static_cast<size_t>(*slot);
        b.amount = *amount;
        b.payout = payout;
        // Without a status text the bet keeps "active".
        if (std::optional<std::string> status = read_text(e, "status")) b.status = service_text(*status);
        bets.push_back(std::move(b));
    }
    return bets;
}

Result<Pool> read_pool(JsonValue answer) {
    Pool p;
    UnreadField unread;
    // Totals that are absent read as 0; an unreadable total refuses the answer before any slot is
    // looked at.
    p.total_pool = read_integer(answer, "totalPool", unread).value_or(0);
    p.distributable = read_integer(answer, "distributable", unread).value_or(0);
    if (unread.any()) return Error{unread.reason};
    const std::optional<JsonValue> slots = answer_member(answer, "slots");
    // An answer without "slots" is a pool with totals only, not an error.
    if (!slots) return p;
    std::bitset<MAX_POOL_SEATS> seen;
    for (JsonValue e : slots->elements()) {  // not an array: no elements
        const std::optional<uint64_t> slot = read_count(e, "slot", unread);
        const std::optional<int64_t> staked = read_integer(e, "totalStaked", unread);
        const std::optional<uint64_t> count = read_count(e, "betCount", unread);
        const std::optional<double> odds = read_number(e, "impliedOdds", unread);
        if (unread.any()) return Error{unread.reason};
        // The seat bound is tested before `seen[*slot]`, since bitset indexing is unchecked. For
        // slots naming seats 3, 3 and 300, only the first 3 is kept.
        if (!slot || !staked || !count || *slot >= MAX_POOL_SEATS || seen[*slot]) continue;
        seen[*slot] = true;
        PoolSlot s;
        s.implied_odds = odds;
        s.slot = static_cast<size_t>(*slot);
        s.total_staked = *staked;
        // A count of 4,294,967,297 keeps only its low 32 bits and becomes 1.
        s.bet_count = static_cast<uint32_t>(*count & 0xFFFF'FFFFu);
        p.slots.push_back(s);
    }
    // Sorting after collection is what lets find_pool_slot search by halving; seats are already
    // unique, so ties cannot occur.
    std::sort(p.slots.begin(), p.slots.end(), [](const PoolSlot& a, const PoolSlot& b) { return a.slot < b.slot; });
    return p;
}

const PoolSlot* find_pool_slot(const Pool& pool, size_t seat) {
    // The search relies on slots being ascending with one per seat, as read_pool leaves them.
    const auto it = std::lower_bound(pool.slots.begin(), pool.slots.end(), seat,
                                     [](const PoolSlot& s, size_t want) { return s.slot < want; });
    // With slots for seats 1 and 4, seat 3 lands on 4 and seat 5 lands at the end; both give null.
    return it != pool.slots.end() && it->slot == seat ? &*it : nullptr;
}

Result<PlacedBet> read_place_bet(JsonValue answer) {
    // The "error" text is checked first, so an answer holding both an error and "newBalance"
    // counts as a refusal.
    if (std::optional<std::string> error = read_text(answer, "error")) return Error{service_text(*error)};
    UnreadField unread;
    if (std::optional<int64_t> balance = read_integer(answer, "newBalance", unread)) return PlacedBet{*balance, {}};
    // A placed bet without a readable balance carries the field's own reason if one was
    // unreadable, otherwise the fixed text.
    return PlacedBet{std::nullopt, unread.any() ? unread.reason : "no newBalance in the answer"};
}

WebResult<std::vector<ActiveBet>> fetch_bets(std::string_view api, std::string_view match_id,
                                             const std::optional<std::string>& token) {
    WebResult<JsonDocument> doc = fetch_json(bets_request(api, match_id, token));
    // A fetch error is passed back unchanged; only a fetched document reaches the reader.
    if (!doc) return std::move(doc).error();
    return read_answer(read_bets(doc->root()));
}

WebResult<Pool> fetch_pool(std::string_view api, std::string_view match_id) {
    WebResult<JsonDocument> doc = fetch_json(pool_request(api, match_id));
    if (!doc) return std::move(doc).error();
    return read_answer(read_pool(doc->root()));
}

WebResult<PlacedBet> place_bet(std::string_view api, std::string_view token, std::string_view match_id, int64_t amount,
                               size_t player_slot) {
    WebResult<JsonDocument> doc = fetch_json(place_bet_request(api, token, match_id, amount, player_slot));
    if (!doc) {
        // Read and Parse errors come only after a status of success: the service took the bet,
        // and only what it said after is lost.
        if (doc.error().kind == WebFailure::Transport) return std::move(doc).error();
        // The bet is reported as placed, with the failure as the reason its balance is unknown,
        // for example "Parse error: " followed by the JSON reader's message.
        return PlacedBet{std::nullopt, web_failure_text(doc.error())};
    }
    return read_answer(read_place_bet(doc->root()));
}

}  // namespace quill
