// The result panel's bets: reading the answer, and the one request against a local stub.
#include "network/net_bets.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "ui/service_urls.h"
#include "web/web_test_server.h"

namespace quill {
namespace {

std::vector<NetBetRecord> read(const std::string& text) {
    Result<JsonDocument> doc = parse_json(text);
    EXPECT_TRUE(doc.ok()) << text;
    return read_net_bets(doc->root());
}

TEST(ReadNetBets, ReadsEachElementLeniently) {
    const struct {
        const char* name;
        std::string answer;
        std::vector<NetBetRecord> want;
    } cases[] = {
        {"full bet", R"({"bets":[{"prediction":"{\"playerSlot\":2}","amount":50,"payout":120,"status":"won"}]})",
         {{2, 50, 120, true}}},
        {"lost bet without payout", R"({"bets":[{"prediction":"{\"playerSlot\":1}","amount":75,"status":"lost"}]})",
         {{1, 75, 0, false}}},
        {"prediction as an object counts as seat 0",
         R"({"bets":[{"prediction":{"playerSlot":3},"amount":10,"status":"won"}]})", {{0, 10, 0, true}}},
        {"unparsable prediction", R"({"bets":[{"prediction":"{playerSlot","amount":10}]})", {{0, 10, 0, false}}},
        {"negative slot", R"({"bets":[{"prediction":"{\"playerSlot\":-1}","amount":10}]})", {{0, 10, 0, false}}},
        {"float slot", R"({"bets":[{"prediction":"{\"playerSlot\":1.0}","amount":10}]})", {{0, 10, 0, false}}},
        {"amount out of range and payout as text",
         R"({"bets":[{"prediction":"{\"playerSlot\":1}","amount":18446744073709551615,"payout":"9"}]})",
         {{1, 0, 0, false}}},
        {"negative amount kept", R"({"bets":[{"amount":-5,"status":"WON"}]})", {{0, -5, 0, false}}},
        {"element that is not an object", R"({"bets":[7]})", {{0, 0, 0, false}}},
        {"no bets array", R"({"bets":{}})", {}},
        {"not an object", R"([1,2])", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read(c.answer), c.want);
    }
}

TEST(NetBetsRequest, PercentEncodesTheMatchIdWithATenSecondLimit) {
    const HttpRequest r = net_bets_request("https://api.example/api", "m 1&x", std::string("tok"));
    EXPECT_EQ(r.url, "https://api.example/api/bets?matchId=m%201%26x");
    EXPECT_EQ(r.bearer_token, std::optional<std::string>("tok"));
    EXPECT_EQ(r.total_timeout_ms, 10'000u);
    EXPECT_LE(r.connect_timeout_ms, 10'000u);
    EXPECT_EQ(r.method, HttpMethod::Get);
}

class NetBetsStub : public ::testing::Test {
protected:
    void SetUp() override { setenv("API_URL", (server.base() + "/api").c_str(), 1); }
    void TearDown() override { unsetenv("API_URL"); }
    web_test::WebTestServer server{false};
};

TEST_F(NetBetsStub, AsksTheApiOnceWithTheBearer) {
    server.reply("GET /api/bets?matchId=match%2F7", 200,
                 R"({"bets":[{"prediction":"{\"playerSlot\":1}","amount":40,"payout":90,"status":"won"}]})");
    const std::vector<NetBetRecord> bets = fetch_net_bets(api_url(), "match/7", std::string("secret-token"));
    EXPECT_EQ(bets, (std::vector<NetBetRecord>{{1, 40, 90, true}}));
    const std::vector<web_test::RecordedRequest> seen = server.take_requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].request_line, "GET /api/bets?matchId=match%2F7 HTTP/1.1");
    EXPECT_EQ(seen[0].header("Authorization"), std::optional<std::string>("Bearer secret-token"));
}

TEST_F(NetBetsStub, EveryFailureGivesAnEmptyList) {
    const struct {
        const char* name;
        int status;
        std::string body;
    } cases[] = {
        {"error status", 500, R"({"bets":[{"amount":1}]})"},
        {"not JSON", 200, "bets?"},
        {"no bets array", 200, R"({"error":"nope"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.reply("GET /api/bets?matchId=m", c.status, c.body);
        EXPECT_TRUE(fetch_net_bets(api_url(), "m", std::nullopt).empty());
    }
    const std::vector<web_test::RecordedRequest> seen = server.take_requests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_FALSE(seen[0].header("Authorization").has_value());
}

TEST(NetBets, UnreachableServiceGivesAnEmptyList) {
    // A port nothing listens on: refused at once.
    EXPECT_TRUE(fetch_net_bets("http://127.0.0.1:1", "m", std::nullopt).empty());
}

}  // namespace
}  // namespace quill
