#include "web/http.h"

#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <new>
#include <span>
#include <thread>

#include "web/account_requests.h"
#include "web/bet_requests.h"
#include "web/live_matches.h"
#include "web/matchmaking_requests.h"
#include "web/service_text.h"
#include "web/update_requests.h"
#include "web/web_test_server.h"

namespace quill {
namespace {

using web_test::cut_short;
using web_test::RecordedRequest;
using web_test::redirect_page;
using web_test::WebTestServer;
using Json = nlohmann::json;

// What a request's result says when it failed, nothing when it did not.
template <class Result>
std::optional<std::string> error_of(const Result& result) {
    // Works for any result type with ok() and message(), so WebResult<T> of every T and WebStatus
    // share it; a failed result gives its message text, never its kind.
    if (result.ok()) return std::nullopt;
    return result.message();
}

// The server is static and built with true, the HTTPS kind whose CA file trusted() adds; the
// HeaderCap, AnswerStall, AnswerCpu, ErrorAnswers and RedirectCap suites build a false one
// instead, serving plain http.
class HttpsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new WebTestServer(true); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    // Requests logged by earlier tests of the suite are taken and dropped here, so got.size()
    // checks start from zero.
    void SetUp() override { server_->take_requests(); }

    WebTestServer& server() { return *server_; }
    // Without the CA file a request verifies against the system's trust store and fails on the
    // test certificate, as UntrustedCertificatesFailBeforeAnyRequest shows.
    HttpRequest trusted(HttpRequest r) {
        r.test_ca_file = server_->ca_file();
        return r;
    }
    static WebTestServer* server_;
};
WebTestServer* HttpsTest::server_ = nullptr;

// A GET with HttpRequest's defaults for time-outs and size; an empty ca leaves the system's trust
// store in use.
HttpRequest request_to(std::string url, std::optional<std::string> bearer = std::nullopt, std::string ca = "") {
    HttpRequest r;
    r.url = std::move(url);
    r.bearer_token = std::move(bearer);
    r.test_ca_file = std::move(ca);
    return r;
}

// Names are lowercased so the comparison ignores how the client capitalizes them, and sorted so
// their order on the wire does not matter.
std::vector<std::string> sorted_names(const RecordedRequest& r) {
    std::vector<std::string> names = r.header_names();
    for (std::string& n : names) std::transform(n.begin(), n.end(), n.begin(), ::tolower);
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(HttpsTest, EveryRowSendsItsExactRequest) {
    const std::string api = server().base() + "/api";
    const std::string mm = server().base() + "/orchestrator";
    const std::string download_url = server().base() + "/files/update.zip";
    struct Row {
        const char* name;
        HttpRequest request;
        const char* request_line;
        const char* authorization;  // nullptr: no such header
        const char* body;           // nullptr: no body and no Content-Type
    };
    const Row rows[] = {
        {"sign-in", sign_in_request(api, "  a@b.c  ", " pw \"x\" "), "POST /api/auth/login HTTP/1.1", nullptr,
         R"({"email":"a@b.c","password":" pw \"x\" "})"},
        {"account", account_request(api, "tok-1"), "GET /api/users/me HTTP/1.1", "Bearer tok-1", nullptr},
        {"version", version_request(api + "/version"), "GET /api/version HTTP/1.1", nullptr, nullptr},
        {"download", download_request(download_url), "GET /files/update.zip HTTP/1.1", nullptr, nullptr},
        {"queue join", queue_join_request(mm, "u1", "Ann", false), "POST /orchestrator/queue/join HTTP/1.1", nullptr,
         R"({"displayName":"Ann","playerType":"human","userId":"u1"})"},
        {"queue join with a bot", queue_join_request(mm, "u1", "Ann", true), "POST /orchestrator/queue/join HTTP/1.1",
         nullptr, R"({"displayName":"Ann","playerType":"human_bot","userId":"u1"})"},
        {"ready poll", ready_poll_request(mm, "u1"), "GET /orchestrator/queue/ready/u1 HTTP/1.1", nullptr, nullptr},
        {"accept", accept_request(mm, "p9", "u1"), "POST /orchestrator/queue/accept HTTP/1.1", nullptr,
         R"({"pendingMatchId":"p9","userId":"u1"})"},
        {"decline", decline_request(mm, "p9", "u1"), "POST /orchestrator/queue/decline HTTP/1.1", nullptr,
         R"({"pendingMatchId":"p9","userId":"u1"})"},
        {"leave", leave_request(mm, "u1"), "DELETE /orchestrator/queue/leave HTTP/1.1", nullptr, R"({"userId":"u1"})"},
        {"live matches", live_matches_request(mm), "GET /orchestrator/matches HTTP/1.1", nullptr, nullptr},
        {"bets", bets_request(api, "m-1", std::string("tok-2")), "GET /api/bets?matchId=m-1 HTTP/1.1", "Bearer tok-2",
         nullptr},
        {"bets without a token", bets_request(api, "m-1", std::nullopt), "GET /api/bets?matchId=m-1 HTTP/1.1", nullptr,
         nullptr},
        {"pool", pool_request(api, "m-1"), "GET /api/pool/m-1 HTTP/1.1", nullptr, nullptr},
        {"place bet", place_bet_request(api, "tok-3", "m-1", 250, 2), "POST /api/bets HTTP/1.1", "Bearer tok-3",
         R"({"amount":250,"matchId":"m-1","playerSlot":2})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        (void)send_request(trusted(row.request));  // unknown routes answer 404; only the request matters
        const std::vector<RecordedRequest> got = server().take_requests();
        // One logged request per row: a 404 answer is never retried or followed by another
        // request.
        ASSERT_EQ(got.size(), 1u);
        const RecordedRequest& r = got[0];
        EXPECT_EQ(r.request_line, row.request_line);
        // Accept and Host are always sent; Authorization comes only with a token, and
        // Content-Length with Content-Type only with a body.
        std::vector<std::string> want = {"accept", "host"};
        if (row.authorization) want.push_back("authorization");
        if (row.body) {
            want.push_back("content-length");
            want.push_back("content-type");
        }
        std::sort(want.begin(), want.end());
        EXPECT_EQ(sorted_names(r), want);
        // The Host header carries the address and port of base(), so the client sends the URL's
        // own authority and adds nothing.
        EXPECT_EQ(r.header("Host"), "127.0.0.1:" + std::to_string(server().port()));
        EXPECT_EQ(r.header("Authorization"), row.authorization ? std::optional<std::string>(row.authorization)
                                                                : std::nullopt);
        if (row.body) {
            EXPECT_EQ(r.header("Content-Type"), "application/json");
            EXPECT_EQ(r.body, row.body);
        } else {
            // A row without a body sends an empty one; leave, though a DELETE, is one of the rows
            // with a body.
            EXPECT_EQ(r.body, "");
        }
    }
}

// Only the version check (5 s, shorter than the default) and the download (120 s, for a large
// archive) differ from the header's defaults.
TEST_F(HttpsTest, TimeOutsFollowTheTable) {
    EXPECT_EQ(version_request("https://x/v").total_timeout_ms, 5000u);
    EXPECT_EQ(download_request("https://x/d").total_timeout_ms, 120000u);
    // Every other row runs on the window thread or a worker: bounded, never endless.
    for (const HttpRequest& r : {sign_in_request("a", "e", "p"), account_request("a", "t"),
                                 ready_poll_request("m", "u"), live_matches_request("m"), leave_request("m", "u"),
                                 pool_request("a", "m")}) {
        EXPECT_EQ(r.connect_timeout_ms, DEFAULT_CONNECT_TIMEOUT_MS);
        EXPECT_EQ(r.total_timeout_ms, DEFAULT_TOTAL_TIMEOUT_MS);
    }
}

// mm is the server's root here, so the paths start without a prefix. A "/" in an id becomes %2F,
// so "u1/../me" stays one path segment and cannot climb to another route; in the query "#", "&",
// "=", "+" and the space are encoded too, and "é" goes as its two UTF-8 bytes.
TEST_F(HttpsTest, IdsArePercentEncodedInPathsAndQueries) {
    const std::string mm = server().base();
    (void)send_request(trusted(ready_poll_request(mm, "u1/../me")));
    (void)send_request(trusted(bets_request(mm, "m#1&x=+ é", std::nullopt)));
    (void)send_request(trusted(pool_request(mm, "a/b?c")));
    const std::vector<RecordedRequest> got = server().take_requests();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].request_line, "GET /queue/ready/u1%2F..%2Fme HTTP/1.1");
    EXPECT_EQ(got[1].request_line, "GET /bets?matchId=m%231%26x%3D%2B%20%C3%A9 HTTP/1.1");
    EXPECT_EQ(got[2].request_line, "GET /pool/a%2Fb%3Fc HTTP/1.1");
}

// A status below 400 is read as success whatever it is: 399 gives its body "plain". body_repeat of
// "x" 5 << 20 times is 5 MiB, past MAX_ANSWER_BYTES of 4 MiB, so it fails as a Read error; 100000
// nested brackets pass the byte cap but hit the parser's nesting limit as a Parse error.
TEST_F(HttpsTest, AnswersAreReadOrFailByKind) {
    server().reply("GET /ok", 200, R"({"a":1})");
    server().reply("GET /missing", 404, R"({"error":"no"})");
    server().reply("GET /server-error", 503, "");
    server().reply("GET /status-399", 399, "plain");
    server().reply("GET /not-json", 200, "<html>");
    server().route("GET /not-utf8", Json::array({{{"body_hex", "7b22ff227d"}}}));
    server().route("GET /huge", Json::array({{{"body_repeat", Json::array({"x", (5 << 20)})}}}));
    server().reply("GET /deep", 200, std::string(100000, '[') + std::string(100000, ']'));
    const std::string b = server().base();

    WebResult<std::string> ok = fetch_text(trusted(request_to(b + "/ok")));
    ASSERT_TRUE(ok.ok()) << ok.message();
    EXPECT_EQ(*ok, R"({"a":1})");
    WebResult<std::string> below_400 = fetch_text(trusted(request_to(b + "/status-399")));
    ASSERT_TRUE(below_400.ok()) << below_400.message();
    EXPECT_EQ(*below_400, "plain");

    const struct {
        const char* path;
        WebFailure kind;
        const char* message_part;
    } failures[] = {
        {"/missing", WebFailure::Transport, "404"},
        {"/server-error", WebFailure::Transport, "503"},
        {"/not-json", WebFailure::Parse, "line 1"},
        {"/not-utf8", WebFailure::Read, "UTF-8"},
        {"/huge", WebFailure::Read, "longer than"},
        {"/deep", WebFailure::Parse, "recursion limit"},
    };
    // Every case goes through fetch_json: an error status is a Transport failure carrying its
    // number, while bytes that came but are not text or too long are Read, and text that is not
    // JSON is Parse.
    for (const auto& f : failures) {
        SCOPED_TRACE(f.path);
        WebResult<JsonDocument> r = fetch_json(trusted(request_to(b + f.path)));
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().kind, f.kind);
        EXPECT_NE(r.message().find(f.message_part), std::string::npos) << r.message();
    }
}

// The three cases fail verification in different ways: no test CA, the wrong CA, and a certificate
// for another host name on wrong_name_port. Each carries a bearer token, and the empty log shows
// that no request, and so no token, went out before the certificate was checked.
TEST_F(HttpsTest, UntrustedCertificatesFailBeforeAnyRequest) {
    server().reply("GET /secret", 200, "{}");
    const std::string wrong_name = "https://127.0.0.1:" + std::to_string(server().wrong_name_port()) + "/secret";
    const struct {
        const char* name;
        HttpRequest request;
    } cases[] = {
        {"system trust store", request_to(server().base() + "/secret")},
        {"another CA", request_to(server().base() + "/secret", std::nullopt, server().other_ca_file())},
        {"certificate for another host", request_to(wrong_name, std::nullopt, server().ca_file())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpRequest r = c.request;
        r.bearer_token = "secret-token";
        WebStatus s = send_request(r);
        ASSERT_FALSE(s.ok());
        EXPECT_EQ(s.error().kind, WebFailure::Transport);
    }
    EXPECT_TRUE(server().take_requests().empty());
}

// A 300 ms total time-out against a route that never answers; the substring "imed out" matches the
// time-out text whether it starts with a capital or not.
TEST_F(HttpsTest, SilentServiceTimesOut) {
    server().route("GET /silent", Json::array({{{"hang", true}}}));
    HttpRequest r = trusted(request_to(server().base() + "/silent"));
    r.total_timeout_ms = 300;
    WebStatus s = send_request(r);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().kind, WebFailure::Transport);
    EXPECT_NE(s.message().find("imed out"), std::string::npos) << s.message();
}

// A request that failed without an answer says whether it may have reached the service: sent
// and then the connection lost or timed out, against refused, untrusted or answered with a
// refusal. A bet tells from this whether it may stand.
TEST_F(HttpsTest, AFailureWithoutAnswerTellsWhetherTheRequestWent) {
    // The dropped and silent routes take the request and then close or hang, so it was sent; the
    // refusal returns a status line, so request_sent stays false even though the server logged it.
    // Port 1 has no listener and the untrusted case fails at TLS, so neither logs a request.
    server().route("POST /dropped", Json::array({{{"drop", true}}}));
    server().route("POST /silent", Json::array({{{"hang", true}}}));
    server().reply("POST /refused", 503, "");
    const std::string b = server().base();
    const struct {
        const char* name;
        std::string url;
        bool trusted;
        bool sent;
        size_t logged;  // requests the server logged
    } cases[] = {
        {"connection closed without answer", b + "/dropped", true, true, 1},
        {"no answer within the time-out", b + "/silent", true, true, 1},
        {"refused with a status", b + "/refused", true, false, 1},
        {"nothing listens", "https://127.0.0.1:1/x", true, false, 0},
        {"untrusted certificate", b + "/dropped", false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpRequest r = request_to(c.url, std::nullopt, c.trusted ? server().ca_file() : "");
        r.method = HttpMethod::Post;
        r.json_body = R"({"amount":1})";
        r.total_timeout_ms = 3'000;  // reached only by the silent service, long after it was reached
        WebResult<JsonDocument> a = fetch_json(r);
        ASSERT_FALSE(a.ok());
        EXPECT_EQ(a.error().kind, WebFailure::Transport);
        EXPECT_EQ(a.error().request_sent, c.sent) << a.message();
        EXPECT_EQ(server().take_requests().size(), c.logged);
    }
}

// A refusal whose headers never end is still a refusal (its status), not an answer of success
// that could not be read: a bet refused so is never shown as placed.
TEST(HeaderCap, ARefusalWhoseHeadersNeverEndIsItsStatus) {
    // The "refusal_headers" flood answers with status 400 and then headers that never end; the
    // header cap ends the transfer, but the result is still the status with request_sent false,
    // and the bet is one logged request.
    WebTestServer server(false);
    server.route("POST /api/bets", Json::array({{{"flood", "refusal_headers"}}}));
    const WebResult<PlacedBet> bet = place_bet(server.api(), "tok", "m1", 100, 0);
    ASSERT_FALSE(bet.ok());
    EXPECT_EQ(bet.error().kind, WebFailure::Transport);
    EXPECT_EQ(bet.message(), "HTTP status 400");
    EXPECT_FALSE(bet.error().request_sent);
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(HttpsTest, RedirectsKeepTheTokenWithItsOrigin) {
    const std::string same = server().base() + "/landing";
    const std::string other_host = "https://localhost:" + std::to_string(server().port()) + "/landing";
    server().reply("GET /landing", 200, "{}");
    server().route("GET /to-same", Json::array({{{"status", 302}, {"headers", {{"Location", same}}}}}));
    server().route("GET /to-other", Json::array({{{"status", 307}, {"headers", {{"Location", other_host}}}}}));
    server().route("GET /relative", Json::array({{{"status", 308}, {"headers", {{"Location", "/landing"}}}}}));
    for (const char* path : {"/to-same", "/to-other", "/relative"}) {
        HttpRequest r = trusted(request_to(server().base() + path, "tok"));
        ASSERT_TRUE(send_request(r).ok()) << path;
    }
    const std::vector<RecordedRequest> got = server().take_requests();
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[1].request_line, "GET /landing HTTP/1.1");
    EXPECT_EQ(got[1].header("Authorization"), "Bearer tok");
    EXPECT_EQ(got[3].header("Host"), "localhost:" + std::to_string(server().port()));
    EXPECT_EQ(got[3].header("Authorization"), std::nullopt);
    EXPECT_EQ(got[5].header("Authorization"), "Bearer tok");
}

// got[0] and got[2] are the POSTs to the redirecting routes; 303 turns the follow-up into a GET
// without a body, while 307 repeats the POST with the same body.
TEST_F(HttpsTest, RedirectAfterPostTurnsIntoGetFor303AndKeepsTheBodyFor307) {
    server().reply("GET /done", 200, "{}");
    server().reply("POST /done", 200, "{}");
    server().route("POST /see-other", Json::array({{{"status", 303}, {"headers", {{"Location", "/done"}}}}}));
    server().route("POST /temporary", Json::array({{{"status", 307}, {"headers", {{"Location", "/done"}}}}}));
    for (const char* path : {"/see-other", "/temporary"}) {
        HttpRequest r = trusted(request_to(server().base() + path));
        r.method = HttpMethod::Post;
        r.json_body = R"({"k":1})";
        ASSERT_TRUE(send_request(r).ok()) << path;
    }
    const std::vector<RecordedRequest> got = server().take_requests();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[1].request_line, "GET /done HTTP/1.1");
    EXPECT_EQ(got[1].body, "");
    EXPECT_EQ(got[3].request_line, "POST /done HTTP/1.1");
    EXPECT_EQ(got[3].body, R"({"k":1})");
}

TEST_F(HttpsTest, RefusedAddressesSendNothing) {
    WebTestServer plain(false);
    plain.reply("GET /x", 200, "{}");
    server().route("GET /down", Json::array({{{"status", 302}, {"headers", {{"Location", plain.base() + "/x"}}}}}));
    server().route("GET /loop", Json::array({{{"status", 302}, {"headers", {{"Location", "/loop"}}}}}));
    const struct {
        const char* name;
        std::string url;
        const char* message_part;
    } cases[] = {
        {"plain http to another machine", "http://0.0.0.0:1/api/auth/login", "https"},
        {"file address", "file:///etc/passwd", "scheme"},
        {"not an address", "::::", "address"},
        {"https down to http", server().base() + "/down", "refused"},
        {"endless redirects", server().base() + "/loop", "too many redirects"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WebStatus s = send_request(trusted(request_to(c.url, "tok")));
        ASSERT_FALSE(s.ok());
        EXPECT_EQ(s.error().kind, WebFailure::Transport);
        EXPECT_NE(s.message().find(c.message_part), std::string::npos) << s.message();
    }
    EXPECT_TRUE(plain.take_requests().empty());
    // Plain http to this machine is allowed (local services and tests).
    EXPECT_TRUE(send_request(request_to(plain.base() + "/x")).ok());
}

// 100000 repeats of "ab" are 200000 bytes; on_start receives that Content-Length before the first
// piece, and with pieces of at most 64 KiB the body comes in at least four. events records "bytes"
// only for the first piece, so the expected list proves on_start came first and once.
TEST_F(HttpsTest, DownloadStreamsWithItsLength) {
    server().route("GET /big.zip", Json::array({{{"body_repeat", Json::array({"ab", 100000})}}}));
    std::vector<std::string> events;
    uint64_t bytes = 0;
    size_t largest_piece = 0;
    DownloadSink sink;
    sink.on_start = [&](uint64_t n) { events.push_back("start " + std::to_string(n)); };
    sink.on_bytes = [&](std::span<const uint8_t> piece) {
        if (bytes == 0) events.push_back("bytes");
        bytes += piece.size();
        largest_piece = std::max(largest_piece, piece.size());
        return true;
    };
    WebResult<uint64_t> got = download(trusted(download_request(server().base() + "/big.zip")), sink);
    ASSERT_TRUE(got.ok()) << got.message();
    EXPECT_EQ(*got, 200000u);
    EXPECT_EQ(bytes, 200000u);
    EXPECT_LE(largest_piece, size_t{64} << 10);
    EXPECT_EQ(events, (std::vector<std::string>{"start 200000", "bytes"}));

    // The same download with a reader that refuses its first piece: the transfer stops there as a
    // Read error, not as a Transport one.
    sink.on_bytes = [](std::span<const uint8_t>) { return false; };
    WebResult<uint64_t> stopped = download(trusted(download_request(server().base() + "/big.zip")), sink);
    ASSERT_FALSE(stopped.ok());
    EXPECT_EQ(stopped.error().kind, WebFailure::Read);
}

// A reader that throws while libcurl is reading (running out of memory, say) ends its request
// with a Read error; the exception never unwinds through libcurl.
TEST_F(HttpsTest, AReaderThatThrowsEndsItsRequest) {
    // One case throws from on_start, at the headers, the other from on_bytes, in the body; both
    // must reach the caller as a Read error result rather than as an exception.
    server().route("GET /big.zip", Json::array({{{"body_repeat", Json::array({"ab", 100000})}}}));
    const struct {
        const char* name;
        DownloadSink sink;
    } cases[] = {
        {"at the headers", {[](uint64_t) { throw std::bad_alloc(); }, [](std::span<const uint8_t>) { return true; }}},
        {"in the body", {[](uint64_t) {}, [](std::span<const uint8_t>) -> bool { throw std::bad_alloc(); }}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WebResult<uint64_t> got = download(trusted(download_request(server().base() + "/big.zip")), c.sink);
        ASSERT_FALSE(got.ok());
        EXPECT_EQ(got.error().kind, WebFailure::Read);
    }
}

// The chunked route sends its body in two chunks and then the row's trailer lines, shaped like
// blanks, a status line, a redirect or a new length. None of them may change the answer: the text
// stays the body, the download sees "start 0" (a chunked answer has no Content-Length) and then
// the two chunks as sent, and every logged request is /chunked, so the trailer's Location is never
// followed.
TEST_F(HttpsTest, TrailersAfterAChunkedBodyChangeNothing) {
    const struct {
        const char* name;
        Json trailers;
    } rows[] = {
        {"a line of blanks", Json::array({"   "})},
        {"a tab", Json::array({"\t"})},
        // libcurl refuses a trailer without a colon itself.
        {"a status line", Json::array({"HTTP/1.1 500 Internal Server Error: now"})},
        {"a redirect", Json::array({"HTTP/1.1 302 Found: x", "Location: /elsewhere", " "})},
        {"a new length", Json::array({"Content-Length: 3", "  "})},
    };
    const std::string body = R"({"a":1})";
    server().reply("GET /elsewhere", 200, R"({"moved":1})");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Routing /chunked again replaces the previous row's trailers before each row's two
        // requests.
        server().route("GET /chunked", Json::array({{{"chunks", {R"({"a":)", "1}"}}, {"trailers", row.trailers}}}));
        WebResult<std::string> text = fetch_text(trusted(request_to(server().base() + "/chunked")));
        ASSERT_TRUE(text.ok()) << text.message();
        EXPECT_EQ(*text, body);

        std::vector<std::string> events;
        DownloadSink sink;
        sink.on_start = [&](uint64_t n) { events.push_back("start " + std::to_string(n)); };
        sink.on_bytes = [&](std::span<const uint8_t> piece) {
            events.emplace_back(reinterpret_cast<const char*>(piece.data()), piece.size());
            return true;
        };
        WebResult<uint64_t> got = download(trusted(download_request(server().base() + "/chunked")), sink);
        ASSERT_TRUE(got.ok()) << got.message();
        EXPECT_EQ(*got, body.size());
        EXPECT_EQ(events, (std::vector<std::string>{"start 0", R"({"a":)", "1}"}));
        for (const RecordedRequest& r : server().take_requests()) EXPECT_EQ(r.request_line, "GET /chunked HTTP/1.1");
    }
}

// Each row's own route answers with redirect_page to a landing that returns {"row":n}; the
// reader's text must be exactly that answer, so nothing of the redirect's own answer reaches it. A
// 307 or 308 keeps the method, so the landing is routed under it; the other statuses lead to a
// GET, which is why sign-in's POST with 302 lands on "GET /landing/1".
TEST_F(HttpsTest, RedirectPagesNeverReachTheReader) {
    const std::string api = server().base() + "/api";
    const std::string mm = server().base() + "/mm";
    const struct {
        const char* name;
        HttpRequest request;
        const char* route;  // the request's own route
        int status;         // of the redirect
    } rows[] = {
        {"sign-in", sign_in_request(api, "a@b.c", "pw"), "POST /api/auth/login", 302},
        {"account", account_request(api, "tok"), "GET /api/users/me", 301},
        {"version", version_request(api + "/version"), "GET /api/version", 302},
        {"live matches", live_matches_request(mm), "GET /mm/matches", 303},
        {"ready poll", ready_poll_request(mm, "u1"), "GET /mm/queue/ready/u1", 307},
        {"bets", bets_request(api, "m1", std::string("tok")), "GET /api/bets?matchId=m1", 308},
        {"pool", pool_request(api, "m1"), "GET /api/pool/m1", 302},
        {"place bet", place_bet_request(api, "tok", "m1", 5, 0), "POST /api/bets", 307},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string landing = "/landing/" + std::to_string(++n);
        // The route's text up to its first blank, for example "POST" from "POST /api/auth/login".
        const std::string method = std::string(row.route).substr(0, std::string(row.route).find(' '));
        const bool keeps_method = row.status == 307 || row.status == 308;
        const std::string answer = R"({"row":)" + std::to_string(n) + "}";
        server().route(row.route, Json::array({redirect_page(landing, row.status)}));
        server().reply((keeps_method ? method : "GET") + " " + landing, 200, answer);
        WebResult<std::string> text = fetch_text(trusted(row.request));
        ASSERT_TRUE(text.ok()) << text.message();
        EXPECT_EQ(*text, answer);
    }

    // The queue requests read no body; the download streams it.
    server().route("POST /mm/queue/join", Json::array({redirect_page("/landing/join")}));
    server().reply("GET /landing/join", 200, "{}");
    ASSERT_TRUE(send_request(trusted(queue_join_request(mm, "u1", "Ann", false))).ok());
    EXPECT_EQ(server().requests().back().request_line, "GET /landing/join HTTP/1.1");

    // lengths holding only 16, the length of "PK-archive-bytes", shows on_start is called once,
    // for the final answer, never for the redirect's.
    server().route("GET /files/u.zip", Json::array({redirect_page("/files/real.zip")}));
    server().reply("GET /files/real.zip", 200, "PK-archive-bytes");
    std::string received;
    std::vector<uint64_t> lengths;
    DownloadSink sink;
    sink.on_start = [&](uint64_t length) { lengths.push_back(length); };
    sink.on_bytes = [&](std::span<const uint8_t> piece) {
        received.append(reinterpret_cast<const char*>(piece.data()), piece.size());
        return true;
    };
    WebResult<uint64_t> got = download(trusted(download_request(server().base() + "/files/u.zip")), sink);
    ASSERT_TRUE(got.ok()) << got.message();
    EXPECT_EQ(received, "PK-archive-bytes");
    EXPECT_EQ(lengths, std::vector<uint64_t>{16});
}

// cut_short sends a Content-Length 10 bytes longer than the body: part is 14 bytes, so on_start
// receives 24 and the body then ends early. Once the status line has come, each of fetch_text,
// fetch_json and download reports the cut as a Read error.
TEST_F(HttpsTest, AFailureAfterTheStatusLineIsAReadFailure) {
    const std::string part = R"({"userId":"u1")";
    server().route("GET /cut", Json::array({cut_short(part)}));
    const HttpRequest cut = trusted(request_to(server().base() + "/cut"));

    WebResult<std::string> text = fetch_text(cut);
    ASSERT_FALSE(text.ok());
    EXPECT_EQ(text.error().kind, WebFailure::Read) << text.message();
    WebResult<JsonDocument> json = fetch_json(cut);
    ASSERT_FALSE(json.ok());
    EXPECT_EQ(json.error().kind, WebFailure::Read) << json.message();

    DownloadSink sink;
    std::vector<uint64_t> lengths;
    sink.on_start = [&](uint64_t length) { lengths.push_back(length); };
    sink.on_bytes = [](std::span<const uint8_t>) { return true; };
    WebResult<uint64_t> got = download(cut, sink);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().kind, WebFailure::Read) << got.message();
    EXPECT_EQ(lengths, std::vector<uint64_t>{part.size() + 10});

    // A request whose body nobody reads has its answer once the status is known.
    EXPECT_TRUE(send_request(cut).ok());

    // Nothing at all came back: the service was not reached.
    server().route("GET /closed", Json::array({{{"hang", true}}}));
    // No status line within 300 ms: the failure stays Transport, unlike the cut answer above.
    HttpRequest silent = trusted(request_to(server().base() + "/closed"));
    silent.total_timeout_ms = 300;
    WebResult<std::string> none = fetch_text(silent);
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error().kind, WebFailure::Transport);
}

// The message holds the status alone, as no reason can be taken from an endless body; send_request
// gives the same text. The download's on_start is never called and no byte reaches on_bytes, since
// the status ends the transfer before its body.
TEST_F(HttpsTest, AnErrorStatusEndsTheTransferAtOnce) {
    // Each of these bodies would run for longer than the request's time-out: only an answer
    // that stops at the status gives "HTTP status 500".
    server().route("GET /broken", Json::array({{{"status", 500}, {"endless", true}}}));
    const HttpRequest broken = trusted(request_to(server().base() + "/broken"));
    WebResult<JsonDocument> json = fetch_json(broken);
    ASSERT_FALSE(json.ok());
    EXPECT_EQ(json.error().kind, WebFailure::Transport);
    EXPECT_EQ(json.message(), "HTTP status 500");
    WebStatus sent = send_request(broken);
    ASSERT_FALSE(sent.ok());
    EXPECT_EQ(sent.message(), "HTTP status 500");

    bool started = false;
    uint64_t bytes = 0;
    DownloadSink sink;
    sink.on_start = [&](uint64_t) { started = true; };
    sink.on_bytes = [&](std::span<const uint8_t> piece) {
        bytes += piece.size();
        return true;
    };
    WebResult<uint64_t> got = download(trusted(download_request(server().base() + "/broken")), sink);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().kind, WebFailure::Transport);
    EXPECT_EQ(got.message(), "HTTP status 500");
    EXPECT_FALSE(started);
    EXPECT_EQ(bytes, 0u);

    // A redirect whose page never ends is followed all the same.
    server().route("GET /moving", Json::array({{{"status", 302},
                                                {"headers", {{"Location", "/moved"}}},
                                                {"endless", true}}}));
    server().reply("GET /moved", 200, R"({"here":1})");
    WebResult<std::string> moved = fetch_text(trusted(request_to(server().base() + "/moving")));
    ASSERT_TRUE(moved.ok()) << moved.message();
    EXPECT_EQ(*moved, R"({"here":1})");
}

// The NUL token is built with an explicit length of 5, as a literal would end at the NUL. Every
// token with a control character, including a tab, ESC and DEL, fails as Transport and the empty
// log shows no request went out; printable tokens, with a blank, "/", "=" and "+", are sent
// unchanged.
TEST_F(HttpsTest, ATokenWithControlCharactersNeverBecomesAHeader) {
    server().reply("GET /me", 200, "{}");
    const std::string tokens[] = {
        "tok\r\nX-Injected: yes", "tok\nX-Injected: yes", "tok\rX-Injected: yes", std::string("tok\0X", 5),
        "tok\tx", "tok\x1b", "tok\x7f",
    };
    for (const std::string& token : tokens) {
        SCOPED_TRACE(token);
        WebStatus s = send_request(trusted(request_to(server().base() + "/me", token)));
        ASSERT_FALSE(s.ok());
        EXPECT_EQ(s.error().kind, WebFailure::Transport);
    }
    EXPECT_TRUE(server().take_requests().empty());
    // Printable tokens go as they are.
    ASSERT_TRUE(send_request(trusted(request_to(server().base() + "/me", "a.b-c_d~e+f/g= h"))).ok());
    const std::vector<RecordedRequest> got = server().take_requests();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].header("Authorization"), "Bearer a.b-c_d~e+f/g= h");
}

// Answers that never end where headers belong, against the requests of the screens: each ends
// at once with the cap's error (not with the request's time-out, seconds and hundreds of MiB
// later) and the service got to send little more than the cap.
TEST(HeaderCap, EndlessHeadersTrailersAndInterimAnswersEndEveryRequest) {
    WebTestServer server(false);  // the screens' requests take no test CA: plain http to 127.0.0.1
    const std::string api = server.api();
    const std::string mm = server.base() + "/mm";
    // The text the header cap puts in its error, with the cap's byte count spelled out: "answer
    // headers longer than 262144 bytes".
    const std::string cap_error = "answer headers longer than " + std::to_string(MAX_HEADER_BYTES) + " bytes";
    struct Caller {
        const char* name;
        const char* route;
        std::function<std::optional<std::string>()> run;  // the error, none on success
        bool reads_body;  // a request that ends at the answer's headers never meets its trailers
    };
    const Caller callers[] = {
        {"sign-in", "POST /api/auth/login", [&] { return error_of(request_sign_in(api, "a@b.c", "pw")); }, true},
        {"live list", "GET /mm/matches", [&] { return error_of(fetch_live_matches(mm)); }, true},
        {"version", "GET /api/version", [&] { return error_of(fetch_version(api + "/version")); }, true},
        {"queue join", "POST /mm/queue/join", [&] { return error_of(join_queue(mm, "u1", "Ann", false)); }, false},
    };
    // Three flood kinds against four callers make twelve runs; each route is set again before its
    // caller runs.
    for (const char* flood : {"trailers", "headers", "interim"}) {
        for (const Caller& c : callers) {
            SCOPED_TRACE(std::string(c.name) + ", endless " + flood);
            server.route(c.route, Json::array({{{"flood", flood}}}));
            const std::optional<std::string> error = c.run();
            // The bytes the flood sent before the client closed the connection; staying under the
            // cap plus the server's slack shows the client stopped at the cap and not at its
            // time-out.
            const std::optional<size_t> sent = server.wait_for_flood_end();
            ASSERT_TRUE(sent.has_value());
            EXPECT_LT(*sent, MAX_HEADER_BYTES + web_test::FLOOD_SLACK_BYTES);
            // queue join ends at the answer's headers, so an endless trailer flood after its body
            // is never read and the join succeeds.
            if (!c.reads_body && std::string_view(flood) == "trailers") {
                EXPECT_EQ(error, std::nullopt);
            } else {
                ASSERT_TRUE(error.has_value());
                EXPECT_NE(error->find(cap_error), std::string::npos) << *error;
            }
        }
    }
}

// A body that delivers nothing while the service keeps sending (a chunk-size line whose extension
// never ends), against the requests of the screens that read a body and the download: each ends
// with the stall's error, not with its time-out, the service having sent for seconds at most.
TEST(AnswerStall, AChunkLineThatNeverEndsEndsTheRequest) {
    WebTestServer server(false);
    const std::string api = server.api();
    const std::string mm = server.base() + "/mm";
    // 5000 ms divided by 1000 gives the "5 s" of the stall error's text.
    const std::string stall = "no answer bytes for " + std::to_string(ANSWER_STALL_LIMIT_MS / 1000) + " s";
    const struct {
        const char* name;
        const char* route;
        std::function<std::optional<std::string>()> run;
    } callers[] = {
        {"sign-in", "POST /api/auth/login", [&] { return error_of(request_sign_in(api, "a@b.c", "pw")); }},
        {"live list", "GET /mm/matches", [&] { return error_of(fetch_live_matches(mm)); }},
        {"download", "GET /u.zip", [&] {
             DownloadSink sink;
             sink.on_bytes = [](std::span<const uint8_t>) { return true; };
             HttpRequest r = download_request(server.base() + "/u.zip");
             return error_of(download(r, sink));
         }},
    };
    for (const auto& c : callers) {
        SCOPED_TRACE(c.name);
        // A trickle: what the stall bounds is time, not the CPU a fast flood costs.
        server.route(c.route, Json::array({{{"flood", "chunk_extension"}, {"flood_pause_s", 0.01}}}));
        const std::optional<std::string> error = c.run();
        // The flood must have ended, that is, the client closed the connection, and the error must
        // be the stall's, not a time-out's.
        ASSERT_TRUE(server.wait_for_flood_end().has_value());
        ASSERT_TRUE(error.has_value());
        EXPECT_NE(error->find(stall), std::string::npos) << *error;
    }
}

// CLOCK_THREAD_CPUTIME_ID counts only this thread's CPU time. The request runs on the calling
// thread, so the difference taken around c.run() is what the request cost, whatever other threads
// do.
double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A chunk-size line whose extension never ends, sent in 64 KiB writes as fast as it is read:
// libcurl parses it without a byte for the reader, and the request ends once it has taken
// ANSWER_CPU_LIMIT_MS of the thread's CPU time (and one receive buffer's parsing past it), not
// at the stall limit seconds later: for a body that is read, for a download and for an error
// answer, which still ends as its status. The bound is CPU time, so a loaded machine reaches it
// later on the clock, never sooner.
TEST(AnswerCpu, AFloodParsedAtFullSpeedEndsWithinTheCpuBound) {
    WebTestServer server(false);
    const std::string burning = "answer took " + std::to_string(ANSWER_CPU_LIMIT_MS) + " ms of CPU time";
    // Unlike the namespace's error_of, this one keeps the whole WebError, so its kind can be
    // checked as well as its message.
    auto error_of = [](const auto& result) -> std::optional<WebError> {
        if (result.ok()) return std::nullopt;
        return result.error();
    };
    const struct {
        const char* name;
        const char* route;
        const char* flood;
        std::function<std::optional<WebError>()> run;
        WebFailure kind;
        std::string message;  // what the error holds
    } cases[] = {
        {"live list", "GET /mm/matches", "chunk_extension",
         [&] { return error_of(fetch_live_matches(server.base() + "/mm")); }, WebFailure::Read, burning},
        {"download", "GET /u.zip", "chunk_extension", [&] {
             DownloadSink sink;
             sink.on_bytes = [](std::span<const uint8_t>) { return true; };
             return error_of(download(download_request(server.base() + "/u.zip"), sink));
         }, WebFailure::Read, burning},
        {"an error answer", "POST /api/auth/login", "error_chunk_extension",
         [&] { return error_of(request_sign_in(server.api(), "a@b.c", "pw")); }, WebFailure::Transport,
         "HTTP status 503"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // flood_block_bytes of 65536 sends the chunk-size line in 64 KiB writes, fast enough that
        // parsing it costs CPU time rather than waiting.
        server.route(c.route, Json::array({{{"flood", c.flood}, {"flood_block_bytes", 65536}}}));
        const double before = thread_cpu_seconds();
        const std::optional<WebError> error = c.run();
        const double used_s = thread_cpu_seconds() - before;
        ASSERT_TRUE(server.wait_for_flood_end().has_value());
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->kind, c.kind) << error->message;
        EXPECT_NE(error->message.find(c.message), std::string::npos) << error->message;
        // The bound is ANSWER_CPU_LIMIT_MS, 0.25 s, plus 0.25 s of slack for the last receive
        // buffer's parsing and the set-up, so 0.5 s of CPU time at most.
        EXPECT_LT(used_s, ANSWER_CPU_LIMIT_MS / 1000.0 + 0.25) << "CPU seconds the request took";
    }
}

// An error answer's reason is read from a bounded excerpt of its body: the "error" or "message"
// text of a JSON object, or a plain text's first line, cut to a service text's length; a body
// beyond the excerpt, or HTML, gives the status alone.
TEST(ErrorAnswers, TheServicesReasonComesFromABoundedExcerpt) {
    // Control characters, newlines and tabs in a reason become blanks; a JSON object without
    // "error" or "message", HTML or an empty body give the status alone. The long reason is cut as
    // service_text cuts the whole message. In the last case "error" comes first, but
    // ERROR_EXCERPT_BYTES of padding puts the object's end past the excerpt, so no reason is read.
    WebTestServer server(false);
    const std::string long_reason(1000, 'r');
    const struct {
        int status;
        std::string body;
        std::string want;
    } cases[] = {
        {400, R"({"error":"Insufficient balance"})", "HTTP status 400: Insufficient balance"},
        {409, R"({"message":"Already queued"})", "HTTP status 409: Already queued"},
        {503, "Service down for upkeep\nsecond line", "HTTP status 503: Service down for upkeep"},
        {400, R"({"error":"line\u0007break"})", "HTTP status 400: line break"},
        {400, R"({"error":"one\ntwo\tthree"})", "HTTP status 400: one two three"},
        {500, "<html><body>Internal</body></html>", "HTTP status 500"},
        {500, R"({"detail":"x"})", "HTTP status 500"},
        {500, "", "HTTP status 500"},
        {400, R"({"error":")" + long_reason + R"("})", service_text("HTTP status 400: " + long_reason)},
        {400, R"({"error":"past the excerpt","pad":")" + std::string(ERROR_EXCERPT_BYTES, 'p') + R"("})",
         "HTTP status 400"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body.substr(0, 60));
        server.reply("POST /api/bets", c.status, c.body);
        // No test CA: this server is the plain-http one, which the request reaches as this
        // machine.
        HttpRequest r = request_to(server.api() + "/bets");
        r.method = HttpMethod::Post;
        const WebResult<JsonDocument> got = fetch_json(r);
        ASSERT_FALSE(got.ok());
        EXPECT_EQ(got.error().kind, WebFailure::Transport);
        EXPECT_EQ(got.message(), c.want);
        // send_request, which never reads a success's body, must give the same reason for an error
        // answer as fetch_json does.
        const WebStatus sent = send_request(r);
        ASSERT_FALSE(sent.ok());
        EXPECT_EQ(sent.message(), c.want);
    }
}

// An error answer's body that never ends, sent as fast as it is read, against the requests of the
// screens: each ends as its status once the excerpt is read, the service having sent little more
// than the excerpt and one receive buffer (not the request's time-out's worth of it).
TEST(ErrorAnswers, AnEndlessErrorBodyIsReadOnlyAsFarAsItsExcerpt) {
    // The "error_body" flood answers status 500 with a body that never ends; each caller's error
    // is the bare status, and the server may have sent at most the excerpt, one receive buffer and
    // the slack, under 4096 + 16384 bytes and the slack.
    WebTestServer server(false);
    const std::string api = server.api();
    const struct {
        const char* name;
        const char* route;
        std::function<std::optional<std::string>()> run;
    } callers[] = {
        {"sign-in", "POST /api/auth/login", [&] { return error_of(request_sign_in(api, "a@b.c", "pw")); }},
        {"queue join", "POST /mm/queue/join",
         [&] { return error_of(join_queue(server.base() + "/mm", "u1", "Ann", false)); }},
    };
    for (const auto& c : callers) {
        SCOPED_TRACE(c.name);
        server.route(c.route, Json::array({{{"flood", "error_body"}}}));
        const std::optional<std::string> error = c.run();
        const std::optional<size_t> sent = server.wait_for_flood_end();
        ASSERT_TRUE(sent.has_value());
        EXPECT_LT(*sent, ERROR_EXCERPT_BYTES + RECEIVE_BUFFER_BYTES + web_test::FLOOD_SLACK_BYTES)
            << "the error body was read past its excerpt of ERROR_EXCERPT_BYTES";
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(*error, "HTTP status 500");
    }
}

// An error answer whose body then stalls (it promises more than it sends and keeps the connection
// open) still ends as its status, not as a stall.
TEST(ErrorAnswers, AStalledErrorBodyEndsAsItsStatus) {
    // The body's Content-Length promises 100 bytes but only five are sent and the connection stays
    // open; the result is still the 502 status alone, not a stall or Read error.
    WebTestServer server(false);
    server.route("GET /api/pool/m1",
                 Json::array({{{"status", 502}, {"headers", {{"Content-Length", "100"}}}, {"body", R"({"err)"}}}));
    const WebResult<JsonDocument> got = fetch_json(request_to(server.api() + "/pool/m1"));
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().kind, WebFailure::Transport);
    EXPECT_EQ(got.message(), "HTTP status 502");
}

// One header or trailer line that never ends: libcurl refuses a line above its own limits (100
// KiB and 4 KiB, below the cap), so the request still ends at once, with a text that says why.
TEST(HeaderCap, ALineWithoutEndEndsTheRequest) {
    // The first message is this layer's text for a line libcurl refuses, the second libcurl's own;
    // both fail as Read, and the bytes sent stay under the header cap.
    WebTestServer server(false);
    const struct {
        const char* flood;
        const char* message;
    } cases[] = {
        {"line", "an answer line too long, or out of memory"},
        {"trailer_line", "Out of memory in chunked-encoding"},  // libcurl's own
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flood);
        server.route("GET /api/version", Json::array({{{"flood", c.flood}}}));
        WebResult<std::optional<VersionAnswer>> got = fetch_version(server.api() + "/version");
        const std::optional<size_t> sent = server.wait_for_flood_end();
        ASSERT_FALSE(got.ok());
        EXPECT_EQ(got.error().kind, WebFailure::Read);
        EXPECT_EQ(got.message(), c.message);
        ASSERT_TRUE(sent.has_value());
        EXPECT_LT(*sent, MAX_HEADER_BYTES + web_test::FLOOD_SLACK_BYTES);
    }
}

// Ten redirects are allowed, and the headers of all of them count together: a chain of ten whose
// every hop sends a twentieth of the cap goes through, one whose hops send an eighth each does not.
TEST(HeaderCap, EveryRedirectsHeadersCount) {
    // With a cap of 262144 bytes, a twentieth is 13107 bytes of padding per hop, about 131 KiB
    // over ten hops, under the cap; an eighth is 32768 per hop, and ten hops' 327680 bytes pass
    // the cap, which ends the chain as a Transport error.
    WebTestServer server(false);
    const struct {
        size_t pad_bytes;  // of one header on each hop
        bool passes;
    } rows[] = {{MAX_HEADER_BYTES / 20, true}, {MAX_HEADER_BYTES / 8, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pad_bytes);
        for (int i = 0; i < MAX_REDIRECTS; ++i) {
            server.route("GET /hop/" + std::to_string(i),
                         Json::array({{{"status", 302},
                                       {"headers", {{"Location", "/hop/" + std::to_string(i + 1)},
                                                    {"X-Pad", std::string(row.pad_bytes, 'p')}}}}}));
        }
        server.reply("GET /hop/" + std::to_string(MAX_REDIRECTS), 200, R"({"here":1})");
        WebResult<std::string> text = fetch_text(request_to(server.base() + "/hop/0"));
        if (row.passes) {
            ASSERT_TRUE(text.ok()) << text.message();
            EXPECT_EQ(*text, R"({"here":1})");
        } else {
            ASSERT_FALSE(text.ok());
            EXPECT_EQ(text.error().kind, WebFailure::Transport);
            EXPECT_NE(text.message().find("answer headers longer than"), std::string::npos) << text.message();
        }
    }
}

// A chain of redirects is followed for ten hops and no further: the eleventh ends the request
// with a clear error before it is asked for, however long the chain.
TEST(RedirectCap, AChainPastTenHopsEndsWithoutAskingFurther) {
    // Each row uses its own chain prefix, so routes of one row never collide with another's. With
    // 10 hops the eleventh request gets the answer; with 11 or 40, the eleventh request's answer
    // is another redirect, which is not followed. Either way exactly eleven requests are logged,
    // the last for hop 10.
    WebTestServer server(false);
    const struct {
        int hops;  // redirects before the answer
        bool passes;
    } rows[] = {{MAX_REDIRECTS, true}, {MAX_REDIRECTS + 1, false}, {40, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.hops);
        const std::string chain = "/chain" + std::to_string(row.hops) + "/";
        for (int i = 0; i < row.hops; ++i) {
            server.route("GET " + chain + std::to_string(i), Json::array({redirect_page(chain + std::to_string(i + 1))}));
        }
        server.reply("GET " + chain + std::to_string(row.hops), 200, R"({"here":1})");
        WebResult<std::string> text = fetch_text(request_to(server.base() + chain + "0"));
        if (row.passes) {
            ASSERT_TRUE(text.ok()) << text.message();
            EXPECT_EQ(*text, R"({"here":1})");
        } else {
            ASSERT_FALSE(text.ok());
            EXPECT_EQ(text.error().kind, WebFailure::Transport);
            EXPECT_EQ(text.message(), "too many redirects");
        }
        // Requests are logged before they are answered, so all of them are in by now.
        const std::vector<RecordedRequest> got = server.take_requests();
        ASSERT_EQ(got.size(), static_cast<size_t>(MAX_REDIRECTS + 1));
        EXPECT_EQ(got.back().request_line, "GET " + chain + std::to_string(MAX_REDIRECTS) + " HTTP/1.1");
    }
}

// UINT64_MAX itself parses, one more overflows to 0; a leading blank, a doubled "+" or a trailing
// letter all give 0 rather than a partial number.
TEST(ContentLength, ReadsUnsignedDecimalOrZero) {
    const struct {
        const char* in;
        uint64_t want;
    } cases[] = {
        {"1234", 1234},     {"+17", 17},  {"0", 0},        {"", 0},
        {"-5", 0},          {"12a", 0},   {" 12", 0},      {"++1", 0},
        {"18446744073709551615", UINT64_MAX}, {"18446744073709551616", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(parse_content_length(c.in), c.want);
    }
}

// Six threads each send four requests to the shared server, all at once; each must succeed, so
// good must reach 24.
TEST_F(HttpsTest, ConcurrentRequestsFromWorkerThreads) {
    server().reply("GET /pool/m", 200, R"({"totalPool":5})");
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 4; ++i) {
                WebResult<JsonDocument> r = fetch_json(trusted(pool_request(server().base(), "m")));
                if (r.ok()) good += 1;
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(good.load(), 24);
}

}  // namespace
}  // namespace quill
