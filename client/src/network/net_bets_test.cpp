// The result panel's bets: reading the answer, and the one request against a local stub.
#include "network/net_bets.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <variant>

#include "ui/service_urls.h"
#include "web/web_test_server.h"

namespace quill {
namespace {

// The bets read, or "refused: {why}".
std::variant<std::vector<NetBetRecord>, std::string> read(const std::string& text) {
    // Each case text is meant to parse as JSON, so the outcome is decided by read_net_bets alone;
    // a refusal is turned into a string so a list and a refusal can sit in one variant and be
    // compared the same way.
    Result<JsonDocument> doc = parse_json(text);
    EXPECT_TRUE(doc.ok()) << text;
    Result<std::vector<NetBetRecord>> bets = read_net_bets(doc->root());
    // The prefix keeps a refused answer from ever equalling an expected list, and makes each
    // expected refusal carry the reader's reason word for word.
    if (!bets) return "refused: " + bets.message();
    return std::move(*bets);
}

// Lenient means a field that is absent or of another JSON type reads as 0 or false: a prediction
// held as an object rather than as text gives seat 0, a payout given as text gives 0, "WON" is not
// "won", and a bare number as an element gives an all-zero bet. Only a number that is there but
// out of range or fractional refuses the answer; 1.0 and 1e1 are whole and read as 1 and 10.
TEST(ReadNetBets, ReadsEachElementLeniently) {
    const struct {
        const char* name;
        std::string answer;
        std::variant<std::vector<NetBetRecord>, std::string> want;
    } cases[] = {
        {"full bet", R"({"bets":[{"prediction":"{\"playerSlot\":2}","amount":50,"payout":120,"status":"won"}]})",
         std::vector<NetBetRecord>{{2, 50, 120, true}}},
        {"lost bet without payout", R"({"bets":[{"prediction":"{\"playerSlot\":1}","amount":75,"status":"lost"}]})",
         std::vector<NetBetRecord>{{1, 75, 0, false}}},
        {"prediction as an object counts as seat 0",
         R"({"bets":[{"prediction":{"playerSlot":3},"amount":10,"status":"won"}]})", std::vector<NetBetRecord>{{0, 10, 0, true}}},
        {"unparsable prediction", R"({"bets":[{"prediction":"{playerSlot","amount":10}]})", std::vector<NetBetRecord>{{0, 10, 0, false}}},
        // A seat or amount that is there but cannot be read is no bet on seat 0 or of 0 credits.
        {"negative slot", R"({"bets":[{"prediction":"{\"playerSlot\":-1}","amount":10}]})",
         std::string("refused: playerSlot -1 is below 0")},
        {"whole slot written with a point", R"({"bets":[{"prediction":"{\"playerSlot\":1.0}","amount":1e1}]})",
         std::vector<NetBetRecord>{{1, 10, 0, false}}},
        {"fraction of a slot", R"({"bets":[{"prediction":"{\"playerSlot\":1.5}","amount":10}]})",
         std::string("refused: playerSlot 1.5 is not a whole number")},
        {"amount out of range", R"({"bets":[{"prediction":"{\"playerSlot\":1}","amount":18446744073709551615}]})",
         std::string("refused: amount 18446744073709551615 is beyond the signed 64-bit range")},
        {"payout as text", R"({"bets":[{"prediction":"{\"playerSlot\":1}","amount":3,"payout":"9"}]})",
         std::vector<NetBetRecord>{{1, 3, 0, false}}},
        {"negative amount kept", R"({"bets":[{"amount":-5,"status":"WON"}]})", std::vector<NetBetRecord>{{0, -5, 0, false}}},
        {"element that is not an object", R"({"bets":[7]})", std::vector<NetBetRecord>{{0, 0, 0, false}}},
        {"no bets array", R"({"bets":{}})", std::vector<NetBetRecord>{}},
        {"not an object", R"([1,2])", std::vector<NetBetRecord>{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing the variants compares the index first, then the vectors element by element
        // through NetBetRecord's defaulted ==.
        EXPECT_EQ(read(c.answer), c.want);
    }
}

// The space becomes %20 and the & becomes %26, so "m 1&x" stays one matchId value and cannot start
// a second query parameter.
TEST(NetBetsRequest, PercentEncodesTheMatchIdWithATenSecondLimit) {
    const HttpRequest r = net_bets_request("https://api.example/api", "m 1&x", std::string("tok"));
    EXPECT_EQ(r.url, "https://api.example/api/bets?matchId=m%201%26x");
    EXPECT_EQ(r.bearer_token, std::optional<std::string>("tok"));
    EXPECT_EQ(r.total_timeout_ms, 10'000u);
    // The connect limit is only checked to fit inside the total, since net_bets_request takes the
    // smaller of the request layer's own value and 10 000.
    EXPECT_LE(r.connect_timeout_ms, 10'000u);
    EXPECT_EQ(r.method, HttpMethod::Get);
}

class NetBetsStub : public ::testing::Test {
protected:
    // API_URL is set before each test and removed after it, so the stub's address reaches
    // api_url() below and does not outlive the fixture.
    void SetUp() override { setenv("API_URL", (server.base() + "/api").c_str(), 1); }
    void TearDown() override { unsetenv("API_URL"); }
    web_test::WebTestServer server{false};
};

TEST_F(NetBetsStub, AsksTheApiOnceWithTheBearer) {
    // The slash in "match/7" must arrive as %2F; a raw slash would add a path segment and miss
    // this reply.
    server.reply("GET /api/bets?matchId=match%2F7", 200,
                 R"({"bets":[{"prediction":"{\"playerSlot\":1}","amount":40,"payout":90,"status":"won"}]})");
    const WebResult<std::vector<NetBetRecord>> bets = fetch_net_bets(api_url(), "match/7", std::string("secret-token"));
    ASSERT_TRUE(bets.ok()) << bets.message();
    EXPECT_EQ(*bets, (std::vector<NetBetRecord>{{1, 40, 90, true}}));
    // Exactly one request is recorded: the fetch asks once and does not ask again after a good
    // answer.
    const std::vector<web_test::RecordedRequest> seen = server.take_requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].request_line, "GET /api/bets?matchId=match%2F7 HTTP/1.1");
    EXPECT_EQ(seen[0].header("Authorization"), std::optional<std::string>("Bearer secret-token"));
}

// A failure is no empty list: the panel says the bets are unknown, and why.
TEST_F(NetBetsStub, FailuresKeepTheirKindAndOnlyAnAnswerWithoutBetsIsEmpty) {
    // Each case pairs a body with the failure kind it must keep. A 500 is a Transport failure even
    // though its body would read as one bet. A body that is not JSON and an amount that is not
    // whole are both Parse failures. Only a 200 answer without a "bets" array gives an empty list.
    const struct {
        const char* name;
        int status;
        std::string body;
        std::optional<WebFailure> failure;  // none: an empty list
        const char* shown;
    } cases[] = {
        {"error status", 500, R"({"bets":[{"amount":1}]})", WebFailure::Transport, "HTTP status 500"},
        {"not JSON", 200, "bets?", WebFailure::Parse, "Parse error: "},
        {"unreadable amount", 200, R"({"bets":[{"amount":7.5}]})", WebFailure::Parse,
         "Parse error: amount 7.5 is not a whole number"},
        {"no bets array", 200, R"({"error":"nope"})", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.reply("GET /api/bets?matchId=m", c.status, c.body);
        const WebResult<std::vector<NetBetRecord>> bets = fetch_net_bets(api_url(), "m", std::nullopt);
        // A failure must never come back as an empty list, and an empty list must not come back as
        // a failure.
        ASSERT_EQ(bets.ok(), !c.failure);
        if (bets.ok()) {
            EXPECT_TRUE(bets->empty());
            continue;
        }
        EXPECT_EQ(bets.error().kind, *c.failure);
        // The check is starts_with because the "not JSON" text goes on with the parser's own
        // message after "Parse error: ".
        EXPECT_TRUE(web_failure_text(bets.error()).starts_with(c.shown)) << web_failure_text(bets.error());
    }
    const std::vector<web_test::RecordedRequest> seen = server.take_requests();
    // Four cases give four requests, so the 500 is not retried. With no bearer token, the first
    // request has no Authorization header.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_FALSE(seen[0].header("Authorization").has_value());
}

// Port 1 on the loopback address refuses the connection. request_sent being false tells this
// failure apart from a request that reached a server and then failed.
TEST(NetBets, UnreachableServiceIsATransportFailure) {
    // A port nothing listens on: refused at once, never sent.
    const WebResult<std::vector<NetBetRecord>> bets = fetch_net_bets("http://127.0.0.1:1", "m", std::nullopt);
    ASSERT_FALSE(bets.ok());
    EXPECT_EQ(bets.error().kind, WebFailure::Transport);
    EXPECT_FALSE(bets.error().request_sent);
}

}  // namespace
}  // namespace quill
