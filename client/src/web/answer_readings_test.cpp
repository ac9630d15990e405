#include <gtest/gtest.h>

#include "web/account_requests.h"
#include "web/answer_fields.h"
#include "web/bet_requests.h"
#include "web/live_matches.h"
#include "web/matchmaking_requests.h"
#include "web/service_text.h"
#include "web/update_requests.h"

namespace quill {
namespace {

JsonDocument doc(std::string_view text) {
    Result<JsonDocument> d = parse_json(text);
    EXPECT_TRUE(d.ok()) << text;
    return std::move(d).value();
}

TEST(AnswerFields, ReadingsAreLenientAndTyped) {
    const JsonDocument d = doc(R"({"i":-5,"f":12.0,"e":1e2,"big":9223372036854775808,"u":18446744073709551615,
        "s":"x","n":null,"twice":1,"twice":2,"neg":-1})");
    const JsonValue o = d.root();
    EXPECT_EQ(read_integer(o, "i"), -5);
    EXPECT_EQ(read_integer(o, "f"), std::nullopt);  // "12.0" is no integer
    EXPECT_EQ(read_integer(o, "e"), std::nullopt);
    EXPECT_EQ(read_integer(o, "big"), std::nullopt);  // beyond i64
    EXPECT_EQ(read_integer(o, "s"), std::nullopt);
    EXPECT_EQ(read_integer(o, "absent"), std::nullopt);
    EXPECT_EQ(read_count(o, "u"), UINT64_MAX);
    EXPECT_EQ(read_count(o, "neg"), std::nullopt);
    EXPECT_EQ(read_count(o, "f"), std::nullopt);
    EXPECT_EQ(read_number(o, "f"), 12.0);
    EXPECT_EQ(read_number(o, "i"), -5.0);
    EXPECT_EQ(read_number(o, "s"), std::nullopt);
    EXPECT_EQ(read_text(o, "s"), "x");
    EXPECT_EQ(read_text(o, "n"), std::nullopt);
    // A field given twice is refused, as every reader refuses it: neither value is taken.
    EXPECT_EQ(read_integer(o, "twice"), std::nullopt);
    EXPECT_EQ(read_text(d.root(), "twice"), std::nullopt);
    const JsonDocument not_object = doc("[1,2]");
    EXPECT_EQ(read_integer(not_object.root(), "0"), std::nullopt);
}

TEST(SignInAnswer, DefaultsAndRequiredUserId) {
    const struct {
        const char* text;
        std::optional<std::string> user_id;  // none: the sign-in fails
        std::string name;
        int64_t balance;
        std::optional<std::string> token;
    } cases[] = {
        {R"({"userId":"u1"})", "u1", "Player", 0, std::nullopt},
        {R"({"userId":"u1","displayName":"Ann","balance":-5,"token":"t"})", "u1", "Ann", -5, "t"},
        {R"({"userId":"u1","displayName":7,"balance":12.0,"token":null})", "u1", "Player", 0, std::nullopt},
        {R"({"userId":42})", std::nullopt, "", 0, std::nullopt},
        {R"({"userId":"u1","token":"t\r\nX-Injected: yes"})", std::nullopt, "", 0, std::nullopt},
        {R"({"userId":"u1","token":"t\tx"})", std::nullopt, "", 0, std::nullopt},
        {R"({"displayName":"Ann"})", std::nullopt, "", 0, std::nullopt},
        {R"("u1")", std::nullopt, "", 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const JsonDocument d = doc(c.text);
        const std::optional<SignInAnswer> a = read_sign_in_answer(d.root());
        ASSERT_EQ(a.has_value(), c.user_id.has_value());
        if (!a) continue;
        EXPECT_EQ(a->user_id, *c.user_id);
        EXPECT_EQ(a->display_name, c.name);
        EXPECT_EQ(a->balance, c.balance);
        EXPECT_EQ(a->token, c.token);
    }
}

TEST(VersionAnswer, NeedsVersionAndMacosDownload) {
    const JsonDocument good = doc(R"({"version":"0.3.1","downloads":{"macos":"https://x/u.zip","win":"w"}})");
    const std::optional<VersionAnswer> a = read_version_answer(good.root());
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->version, "0.3.1");
    EXPECT_EQ(a->download_url, "https://x/u.zip");
    for (const char* text : {R"({"version":"0.3.1"})", R"({"version":1,"downloads":{"macos":"u"}})",
                             R"({"version":"1","downloads":{"win":"u"}})", R"({"version":"1","downloads":"u"})"}) {
        SCOPED_TRACE(text);
        const JsonDocument d = doc(text);
        EXPECT_FALSE(read_version_answer(d.root()).has_value());
    }
}

TEST(ServiceTexts, ShownTextsAreCutAndTextsSentBackKeptWhole) {
    std::string whole;  // 300 two-byte characters
    for (int i = 0; i < 300; ++i) whole += "é";
    const std::string cut = whole.substr(0, 2 * MAX_SERVICE_TEXT_CHARS);
    const std::string q = "\"" + whole + "\"";

    const JsonDocument sign_in = doc(R"({"userId":)" + q + R"(,"displayName":)" + q + R"(,"token":)" + q + "}");
    const std::optional<SignInAnswer> a = read_sign_in_answer(sign_in.root());
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->display_name, cut);
    EXPECT_EQ(a->user_id, whole);
    EXPECT_EQ(a->token, whole);

    Result<std::vector<OrchestratorMatch>> list =
        parse_live_matches(R"({"matches":[[)" + q + ",1,2," + q + "," + q + "]]}");
    ASSERT_TRUE(list.ok()) << list.message();
    EXPECT_EQ((*list)[0], (OrchestratorMatch{whole, 1, 2, cut, whole}));

    const JsonDocument version = doc(R"({"version":)" + q + R"(,"downloads":{"macos":)" + q + "}}");
    const std::optional<VersionAnswer> v = read_version_answer(version.root());
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->version, cut);
    EXPECT_EQ(v->download_url, whole);

    const JsonDocument refused = doc(R"({"error":)" + q + R"(,"newBalance":5})");
    EXPECT_EQ(read_place_bet(refused.root()).message(), cut);

    const JsonDocument ready = doc(R"({"status":"ready","token":)" + q + R"(,"matchId":)" + q + "}");
    const ReadyPoll p = read_ready_poll(ready.root());
    ASSERT_TRUE(std::holds_alternative<ReadyPoll::Ready>(p.v));
    EXPECT_EQ(std::get<ReadyPoll::Ready>(p.v).token, whole);
    EXPECT_EQ(std::get<ReadyPoll::Ready>(p.v).match_id, whole);

    // Errors that quote the answer: a wrong type, and text that is no JSON at all.
    for (const std::string& text : {R"({"matches":[[)" + q + "," + q + ",1,\"p\",\"w\"]]}",
                                    R"({"matches":[[")" + std::string(1 << 20, 'x')}) {
        Result<std::vector<OrchestratorMatch>> bad = parse_live_matches(text);
        ASSERT_FALSE(bad.ok());
        EXPECT_EQ(bad.message(), service_text(bad.message()));
        EXPECT_LE(bad.message().size(), 4 * MAX_SERVICE_TEXT_CHARS);
    }
}

TEST(VersionAddress, EnvironmentWinsOverTheApi) {
    const char* old = std::getenv("VERSION_CHECK_URL");
    const std::optional<std::string> kept = old ? std::optional<std::string>(old) : std::nullopt;
    unsetenv("VERSION_CHECK_URL");
    EXPECT_EQ(version_check_address("https://h/api"), "https://h/api/version");
    setenv("VERSION_CHECK_URL", "https://other/v.json", 1);
    EXPECT_EQ(version_check_address("https://h/api"), "https://other/v.json");
    if (kept) {
        setenv("VERSION_CHECK_URL", kept->c_str(), 1);
    } else {
        unsetenv("VERSION_CHECK_URL");
    }
}

TEST(ReadyPollAnswer, StatusesAndRequiredFields) {
    const struct {
        const char* text;
        size_t kind;  // 0 nothing, 1 match found, 2 ready
        std::string id;
        double timeout;
    } cases[] = {
        {R"({"status":"match_found","pendingMatchId":"m"})", 1, "m", 30.0},
        {R"({"status":"match_found","pendingMatchId":"m","timeoutSecs":7.5})", 1, "m", 7.5},
        {R"({"status":"match_found","pendingMatchId":"m","timeoutSecs":-1})", 1, "m", 0.0},
        {R"({"status":"match_found","pendingMatchId":"m","timeoutSecs":1e308})", 1, "m", MAX_MATCH_FOUND_SECS},
        {R"({"status":"match_found","pendingMatchId":"m","timeoutSecs":300.5})", 1, "m", MAX_MATCH_FOUND_SECS},
        {R"({"status":"match_found","pendingMatchId":"m","timeoutSecs":-1e308})", 1, "m", 0.0},
        {R"({"status":"match_found","pendingMatchId":"m","timeoutSecs":"9"})", 1, "m", 30.0},
        {R"({"status":"match_found"})", 0, "", 0},
        {R"({"status":"ready","token":"ct","matchId":"g7"})", 2, "g7", 0},
        {R"({"status":"ready","token":"ct"})", 2, "", 0},
        {R"({"status":"ready","matchId":"g7"})", 0, "", 0},
        {R"({"status":"waiting"})", 0, "", 0},
        {R"([])", 0, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const JsonDocument d = doc(c.text);
        const ReadyPoll p = read_ready_poll(d.root());
        ASSERT_EQ(p.v.index(), c.kind);
        if (const auto* f = std::get_if<ReadyPoll::MatchFound>(&p.v)) {
            EXPECT_EQ(f->pending_match_id, c.id);
            EXPECT_EQ(f->timeout_secs, c.timeout);
        }
        if (const auto* r = std::get_if<ReadyPoll::Ready>(&p.v)) {
            EXPECT_EQ(r->token, "ct");
            EXPECT_EQ(r->match_id, c.id);
        }
    }
}

TEST(BetsAnswer, IncompleteElementsAreSkipped) {
    const JsonDocument d = doc(R"({"bets":[
        {"playerSlot":1,"amount":100,"payout":250,"status":"won"},
        {"playerSlot":-1,"amount":5},
        {"playerSlot":0,"amount":7.5},
        {"amount":5},
        "junk",
        {"playerSlot":3,"amount":-20,"payout":"x","status":4}]})");
    const std::optional<std::vector<ActiveBet>> bets = read_bets(d.root());
    ASSERT_TRUE(bets.has_value());
    ASSERT_EQ(bets->size(), 2u);
    EXPECT_EQ((*bets)[0].player_slot, 1u);
    EXPECT_EQ((*bets)[0].amount, 100);
    EXPECT_EQ((*bets)[0].payout, 250);
    EXPECT_EQ((*bets)[0].status, "won");
    EXPECT_EQ((*bets)[1].player_slot, 3u);
    EXPECT_EQ((*bets)[1].amount, -20);
    EXPECT_EQ((*bets)[1].payout, std::nullopt);
    EXPECT_EQ((*bets)[1].status, "active");
    for (const char* text : {R"({})", R"({"bets":{}})", R"({"bets":null})"}) {
        const JsonDocument no = doc(text);
        EXPECT_FALSE(read_bets(no.root()).has_value()) << text;
    }
}

TEST(PoolAnswer, DefaultsSkipsAndLowBitsOfTheCount) {
    const JsonDocument d = doc(R"({"totalPool":900,"distributable":12.5,"slots":[
        {"slot":0,"totalStaked":500,"betCount":4294967297,"impliedOdds":1.8},
        {"slot":1,"totalStaked":400},
        {"slot":2,"totalStaked":-3,"betCount":2,"impliedOdds":"x"}]})");
    const Pool p = read_pool(d.root());
    EXPECT_EQ(p.total_pool, 900);
    EXPECT_EQ(p.distributable, 0);
    ASSERT_EQ(p.slots.size(), 2u);
    EXPECT_EQ(p.slots[0].bet_count, 1u);
    EXPECT_EQ(p.slots[0].implied_odds, 1.8);
    EXPECT_EQ(p.slots[1].slot, 2u);
    EXPECT_EQ(p.slots[1].total_staked, -3);
    EXPECT_EQ(p.slots[1].implied_odds, std::nullopt);
    const JsonDocument empty = doc(R"({"slots":"none"})");
    EXPECT_TRUE(read_pool(empty.root()).slots.empty());
}

TEST(PlaceBetAnswer, ErrorWinsOverTheBalance) {
    const struct {
        const char* text;
        bool ok;
        int64_t balance;
        const char* error;
    } cases[] = {
        {R"({"error":"insufficient funds","newBalance":40})", false, 0, "insufficient funds"},
        {R"({"newBalance":40})", true, 40, ""},
        {R"({"newBalance":40.0})", false, 0, "no balance"},
        {R"({"error":5,"newBalance":-2})", true, -2, ""},
        {R"({})", false, 0, "no balance"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const JsonDocument d = doc(c.text);
        const Result<int64_t> r = read_place_bet(d.root());
        ASSERT_EQ(r.ok(), c.ok);
        if (c.ok) {
            EXPECT_EQ(*r, c.balance);
        } else {
            EXPECT_EQ(r.message(), c.error);
        }
    }
}

}  // namespace
}  // namespace quill
