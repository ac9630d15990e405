/*
 * Checks how service answers become typed values: the lenient field readers, then the sign-in,
 * version, ready-poll, bet list, pool and place-bet readers, the length bound on service texts,
 * and where the version check address comes from. Each case is parsed with doc and run under
 * SCOPED_TRACE. The tests hold one split: a missing or wrongly typed field gives a default, none
 * or a skipped element, while a number that is there but unreadable either refuses the whole
 * answer with its reason or leaves its value unknown.
 */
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

// Every text handed in is meant to be valid JSON; the EXPECT records the text that failed before
// the value is taken out.
JsonDocument doc(std::string_view text) {
    Result<JsonDocument> d = parse_json(text);
    EXPECT_TRUE(d.ok()) << text;
    return std::move(d).value();
}

TEST(AnswerFields, ReadingsAreLenientAndTyped) {
    // The repeated "twice" key is refused by answer_member, so it reads as absent, neither its
    // first nor its last value.
    const JsonDocument d = doc(R"({"i":-5,"s":"x","n":null,"b":true,"twice":1,"twice":2,"f":12.5})");
    const JsonValue o = d.root();
    UnreadField unread;
    EXPECT_EQ(read_integer(o, "i", unread), -5);
    EXPECT_EQ(read_number(o, "i", unread), -5.0);
    EXPECT_EQ(read_number(o, "f", unread), 12.5);
    // Missing, another type, or given twice: no value, and nothing unreadable about it.
    for (const char* key : {"s", "n", "b", "absent", "twice"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(read_integer(o, key, unread), std::nullopt);
        EXPECT_EQ(read_count(o, key, unread), std::nullopt);
        EXPECT_EQ(read_number(o, key, unread), std::nullopt);
    }
    // unread stays empty through all these calls: a missing key, null, a bool, a string spelling
    // no special number, or a duplicate key is never noted.
    EXPECT_FALSE(unread.any()) << unread.reason;
    EXPECT_EQ(read_text(o, "s"), "x");
    EXPECT_EQ(read_text(o, "n"), std::nullopt);
    EXPECT_EQ(read_text(o, "twice"), std::nullopt);
    // An array root is not an object, so even key "0" finds nothing.
    const JsonDocument not_object = doc("[1,2]");
    EXPECT_EQ(read_integer(not_object.root(), "0", unread), std::nullopt);
    EXPECT_FALSE(unread.any());
}

// A whole number is that number however it is written; a fraction, a number beyond the field's
// range or a text spelling a number that is not finite is no value and says why.
TEST(AnswerFields, WholeNumbersHoweverWrittenAndUnreadableNumbersNamed) {
    // Each row parses {"v": value} and reads it with one reader; results are compared as doubles,
    // so one table serves all three return types.
    enum Reader { Integer, Count, Number };
    const struct {
        const char* value;
        Reader reader;
        std::optional<double> read;  // as a double, exact for these
        const char* unread;          // "" when readable
    } cases[] = {
        {"4900", Integer, 4900, ""},
        {"4900.0", Integer, 4900, ""},
        {"4.9e3", Integer, 4900, ""},
        {"49e2", Integer, 4900, ""},
        {"-4.9e3", Integer, -4900, ""},
        {"-9223372036854775808", Integer, -9223372036854775808.0, ""},
        {"9007199254740992.0", Integer, 9007199254740992.0, ""},
        {"4900.5", Integer, std::nullopt, "v 4900.5 is not a whole number"},
        {"4900.0000000000000001", Integer, std::nullopt, "v 4900.0 cannot be read exactly"},
        {"9223372036854775808", Integer, std::nullopt, "v 9223372036854775808 is beyond the signed 64-bit range"},
        {"9.3e18", Integer, std::nullopt, "v 9.3e18 is beyond the signed 64-bit range"},
        {"18446744073709551617", Integer, std::nullopt, "v 1.8446744073709552e19 is beyond the signed 64-bit range"},
        {"1e308", Integer, std::nullopt, "v 1e308 is beyond the signed 64-bit range"},
        {"\"NaN\"", Integer, std::nullopt, "v \"NaN\" is not a finite number"},
        {"\"-Infinity\"", Integer, std::nullopt, "v \"-Infinity\" is not a finite number"},
        {"18446744073709551615", Count, 18446744073709551615.0, ""},
        {"3.0", Count, 3, ""},
        {"-0.0", Count, 0, ""},
        {"1.5", Count, std::nullopt, "v 1.5 is not a whole number"},
        {"-1", Count, std::nullopt, "v -1 is below 0"},
        {"-1.0", Count, std::nullopt, "v -1.0 is below 0"},
        {"18446744073709551617", Count, std::nullopt, "v 1.8446744073709552e19 is beyond 2^64 - 1"},
        {"1e308", Count, std::nullopt, "v 1e308 is beyond 2^64 - 1"},
        {"\"inf\"", Count, std::nullopt, "v \"inf\" is not a finite number"},
        {"1.8", Number, 1.8, ""},
        {"1e308", Number, 1e308, ""},
        {"\"nan\"", Number, std::nullopt, "v \"nan\" is not a finite number"},
        {"\"1.8\"", Number, std::nullopt, ""},  // another type: none, read leniently
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const JsonDocument d = doc(std::string(R"({"v":)") + c.value + "}");
        // A fresh UnreadField for each row, since a reason once set is never replaced.
        UnreadField unread;
        std::optional<double> read;
        switch (c.reader) {
            case Integer:
                if (auto v = read_integer(d.root(), "v", unread)) read = static_cast<double>(*v);
                break;
            case Count:
                if (auto v = read_count(d.root(), "v", unread)) read = static_cast<double>(*v);
                break;
            case Number: read = read_number(d.root(), "v", unread); break;
        }
        EXPECT_EQ(read, c.read);
        EXPECT_EQ(unread.reason, c.unread);
    }
    // Exact to the last unit, not only as doubles.
    const JsonDocument big = doc(R"({"i":-9223372036854775807,"c":18446744073709551615,"w":9007199254740992.0})");
    UnreadField unread;
    EXPECT_EQ(read_integer(big.root(), "i", unread), -9223372036854775807);
    EXPECT_EQ(read_count(big.root(), "c", unread), UINT64_MAX);
    // 2^53 written with a fraction is a Float yet exact, so read_integer returns it whole.
    EXPECT_EQ(read_integer(big.root(), "w", unread), int64_t{1} << 53);
    // The first field that cannot be read is the one named.
    const JsonDocument two = doc(R"({"a":1.5,"b":-1})");
    EXPECT_EQ(read_integer(two.root(), "a", unread), std::nullopt);
    // b is unreadable too, but unread already holds a's reason, so the reason stays a's.
    EXPECT_EQ(read_count(two.root(), "b", unread), std::nullopt);
    EXPECT_EQ(unread.reason, "a 1.5 is not a whole number");
}

// Only userId is required: a missing or non-text display name reads as "Player", a missing or
// wrongly typed balance as 0, and a balance that is there but unreadable as unknown. A token with
// CR, LF or tab fails the sign-in as a whole, as does a root that is not an object.
TEST(SignInAnswer, DefaultsAndRequiredUserId) {
    const struct {
        const char* text;
        std::optional<std::string> user_id;  // none: the sign-in fails
        std::string name;
        std::optional<int64_t> balance;  // none: unknown
        std::optional<std::string> token;
    } cases[] = {
        {R"({"userId":"u1"})", "u1", "Player", 0, std::nullopt},
        {R"({"userId":"u1","displayName":"Ann","balance":-5,"token":"t"})", "u1", "Ann", -5, "t"},
        {R"({"userId":"u1","displayName":7,"balance":12.0,"token":null})", "u1", "Player", 12, std::nullopt},
        {R"({"userId":"u1","balance":"12"})", "u1", "Player", 0, std::nullopt},
        // There, but unreadable: signed in all the same, the balance unknown (never 0).
        {R"({"userId":"u1","balance":12.5})", "u1", "Player", std::nullopt, std::nullopt},
        {R"({"userId":"u1","balance":1e308})", "u1", "Player", std::nullopt, std::nullopt},
        {R"({"userId":"u1","balance":"NaN"})", "u1", "Player", std::nullopt, std::nullopt},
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

// The macos entry of downloads is required and other platforms are ignored; downloads must be an
// object and version text.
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

// Texts only shown (display name, the fourth field of a match, version, error) are cut to
// MAX_SERVICE_TEXT_CHARS characters, while ids, tokens and URLs sent back stay whole. With é two
// UTF-8 bytes long, the cut is 2 * MAX_SERVICE_TEXT_CHARS bytes.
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
    // The match fields come from the inner array in order; only the fourth, a shown text, is cut.
    EXPECT_EQ((*list)[0], (OrchestratorMatch{whole, 1, 2, cut, whole}));

    const JsonDocument version = doc(R"({"version":)" + q + R"(,"downloads":{"macos":)" + q + "}}");
    const std::optional<VersionAnswer> v = read_version_answer(version.root());
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->version, cut);
    EXPECT_EQ(v->download_url, whole);

    const JsonDocument refused = doc(R"({"error":)" + q + R"(,"newBalance":5})");
    // A text error refuses the bet with the cut text as its message, even though newBalance is
    // present.
    EXPECT_EQ(read_place_bet(refused.root()).message(), cut);

    const JsonDocument ready = doc(R"({"status":"ready","token":)" + q + R"(,"matchId":)" + q + "}");
    const ReadyPoll p = read_ready_poll(ready.root()).value();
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
    // The variable is saved and put back afterwards so other tests see the environment unchanged;
    // setenv and unsetenv are POSIX calls.
    const char* old = std::getenv("VERSION_CHECK_URL");
    const std::optional<std::string> kept = old ? std::optional<std::string>(old) : std::nullopt;
    unsetenv("VERSION_CHECK_URL");
    // Without VERSION_CHECK_URL the address is the API base with "/version" appended.
    EXPECT_EQ(version_check_address("https://h/api"), "https://h/api/version");
    setenv("VERSION_CHECK_URL", "https://other/v.json", 1);
    EXPECT_EQ(version_check_address("https://h/api"), "https://other/v.json");
    if (kept) {
        setenv("VERSION_CHECK_URL", kept->c_str(), 1);
    } else {
        unsetenv("VERSION_CHECK_URL");
    }
}

// timeoutSecs defaults to 30 when missing or not a number and is clamped into 0 to
// MAX_MATCH_FOUND_SECS (-1 becomes 0, 1e308 and 300.5 the maximum); "NaN" as text refuses the
// answer instead. match_found needs pendingMatchId and ready needs token, while a missing matchId
// reads as empty. Other statuses and non-objects read as nothing.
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
        {R"({"status":"match_found","pendingMatchId":"m","timeoutSecs":"NaN"})", 3, "", 0},  // refused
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
        const Result<ReadyPoll> read = read_ready_poll(d.root());
        // kind 3 is no variant index: it marks the one row whose answer is refused.
        if (c.kind == 3) {
            EXPECT_EQ(read.message(), "timeoutSecs \"NaN\" is not a finite number");
            continue;
        }
        const ReadyPoll& p = read.value();
        // The variant order is nothing, match found, ready, so index() equals kind.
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

// Elements without playerSlot or amount, or not objects at all, are skipped; a wrongly typed
// payout gives none and a wrongly typed status "active". Whole numbers written as 0.0 or 7e2 are
// read.
TEST(BetsAnswer, IncompleteElementsAreSkippedAndUnreadableNumbersRefuseTheAnswer) {
    const JsonDocument d = doc(R"({"bets":[
        {"playerSlot":1,"amount":100,"payout":250,"status":"won"},
        {"playerSlot":0.0,"amount":7e2},
        {"amount":5},
        "junk",
        {"playerSlot":3,"amount":-20,"payout":"x","status":4}]})");
    const Result<std::vector<ActiveBet>> bets = read_bets(d.root());
    ASSERT_TRUE(bets.ok()) << bets.message();
    // Three of five elements remain: the first, the second with its 0.0 and 7e2, and the fifth
    // despite its bad payout and status.
    ASSERT_EQ(bets->size(), 3u);
    EXPECT_EQ((*bets)[0].player_slot, 1u);
    EXPECT_EQ((*bets)[0].amount, 100);
    EXPECT_EQ((*bets)[0].payout, 250);
    EXPECT_EQ((*bets)[0].status, "won");
    EXPECT_EQ((*bets)[1].player_slot, 0u);
    EXPECT_EQ((*bets)[1].amount, 700);
    EXPECT_EQ((*bets)[2].player_slot, 3u);
    EXPECT_EQ((*bets)[2].amount, -20);
    EXPECT_EQ((*bets)[2].payout, std::nullopt);
    EXPECT_EQ((*bets)[2].status, "active");
    const struct {
        const char* text;
        const char* refused;
    } refused[] = {
        {R"({})", "no bets array"},
        {R"({"bets":{}})", "no bets array"},
        {R"({"bets":null})", "no bets array"},
        // A bet left out of the list could be placed a second time: the whole answer is refused.
        {R"({"bets":[{"playerSlot":1,"amount":1},{"playerSlot":-1,"amount":5}]})", "playerSlot -1 is below 0"},
        {R"({"bets":[{"playerSlot":0,"amount":7.5}]})", "amount 7.5 is not a whole number"},
        {R"({"bets":[{"playerSlot":0,"amount":9223372036854775808}]})",
         "amount 9223372036854775808 is beyond the signed 64-bit range"},
        {R"({"bets":[{"playerSlot":0,"amount":1,"payout":"NaN"}]})", "payout \"NaN\" is not a finite number"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.text);
        const JsonDocument no = doc(c.text);
        EXPECT_EQ(read_bets(no.root()).message(), c.refused);
    }
}

// The count keeps only its low 32 bits: 4294967297 is 2^32 + 1 and reads as 1. Missing totals read
// as 0, a slot without betCount is skipped, a wrongly typed impliedOdds gives none, and slots that
// are not an array give an empty list.
TEST(PoolAnswer, DefaultsSkipsAndLowBitsOfTheCount) {
    const JsonDocument d = doc(R"({"totalPool":900.0,"slots":[
        {"slot":0,"totalStaked":500,"betCount":4294967297,"impliedOdds":1.8},
        {"slot":1,"totalStaked":400},
        {"slot":2,"totalStaked":-3,"betCount":2,"impliedOdds":"x"}]})");
    const Result<Pool> p = read_pool(d.root());
    ASSERT_TRUE(p.ok()) << p.message();
    // totalPool written as 900.0 is still the whole number 900.
    EXPECT_EQ(p->total_pool, 900);
    EXPECT_EQ(p->distributable, 0);
    ASSERT_EQ(p->slots.size(), 2u);
    EXPECT_EQ(p->slots[0].bet_count, 1u);
    EXPECT_EQ(p->slots[0].implied_odds, 1.8);
    EXPECT_EQ(p->slots[1].slot, 2u);
    EXPECT_EQ(p->slots[1].total_staked, -3);
    EXPECT_EQ(p->slots[1].implied_odds, std::nullopt);
    const JsonDocument empty = doc(R"({"slots":"none"})");
    EXPECT_TRUE(read_pool(empty.root())->slots.empty());
    const struct {
        const char* text;
        const char* refused;
    } refused[] = {
        {R"({"totalPool":1e308})", "totalPool 1e308 is beyond the signed 64-bit range"},
        {R"({"distributable":12.5})", "distributable 12.5 is not a whole number"},
        {R"({"slots":[{"slot":0,"totalStaked":1,"betCount":1,"impliedOdds":"Infinity"}]})",
         "impliedOdds \"Infinity\" is not a finite number"},
        {R"({"slots":[{"slot":0,"totalStaked":18446744073709551617,"betCount":1}]})",
         "totalStaked 1.8446744073709552e19 is beyond the signed 64-bit range"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.text);
        const JsonDocument no = doc(c.text);
        EXPECT_EQ(read_pool(no.root()).message(), c.refused);
    }
}

// Only an "error" text refuses the bet; any other answer tells a placed bet, with its new
// balance or with why that is unknown.
TEST(PlaceBetAnswer, ErrorWinsOverTheBalance) {
    const struct {
        const char* text;
        bool placed;
        std::optional<int64_t> balance;
        const char* why;  // refused: the error; placed without balance: why
    } cases[] = {
        {R"({"error":"insufficient funds","newBalance":40})", false, std::nullopt, "insufficient funds"},
        {R"({"newBalance":40})", true, 40, ""},
        {R"({"newBalance":4900.0})", true, 4900, ""},
        {R"({"newBalance":4.9e3})", true, 4900, ""},
        {R"({"error":5,"newBalance":-2})", true, -2, ""},
        {R"({})", true, std::nullopt, "no newBalance in the answer"},
        {R"({"ok":true})", true, std::nullopt, "no newBalance in the answer"},
        {R"({"newBalance":40.5})", true, std::nullopt, "newBalance 40.5 is not a whole number"},
        {R"({"newBalance":"NaN"})", true, std::nullopt, "newBalance \"NaN\" is not a finite number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const JsonDocument d = doc(c.text);
        const Result<PlacedBet> r = read_place_bet(d.root());
        // A non-text error is ignored, so {"error":5,"newBalance":-2} counts as placed with
        // balance -2; a missing or unreadable newBalance still counts as placed, with
        // balance_unknown saying why.
        ASSERT_EQ(r.ok(), c.placed);
        if (c.placed) {
            EXPECT_EQ(r->new_balance, c.balance);
            EXPECT_EQ(r->balance_unknown, c.why);
        } else {
            EXPECT_EQ(r.message(), c.why);
        }
    }
}

}  // namespace
}  // namespace quill
