#include "web/request_thread.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include "core/stuck_test_fixture.h"
#include "web/web_test_server.h"

namespace quill {
namespace {

using web_test::WebTestServer;

TEST(RequestThread, TakeNeverWaitsAndGivesTheAnswerOnce) {
    WebTestServer service;
    service.route("GET /api/held", nlohmann::json::array({{{"hold", "g"}, {"body", "late"}}}));
    const HttpRequest request = service.api_request(HttpMethod::Get, "/held");
    RequestAnswer<std::string> answer = start_request<std::string>([request] { return fetch_text(request); }, RequestRoute::unordered_read());
    ASSERT_TRUE(service.wait_for_requests(1));
    EXPECT_FALSE(answer.take().has_value());  // the service still holds it
    EXPECT_FALSE(answer.answered_within(std::chrono::milliseconds(0)));
    service.release("g");
    ASSERT_TRUE(answer.answered_within(test::STUCK_AFTER));
    std::optional<WebResult<std::string>> got = answer.take();
    ASSERT_TRUE(got.has_value());
    ASSERT_TRUE(got->ok()) << got->message();
    EXPECT_EQ(got->value(), "late");
    EXPECT_FALSE(answer.take().has_value());
    EXPECT_FALSE(answer.answered_within(std::chrono::milliseconds(0)));
}

TEST(RequestThread, AnExceptionInTheWorkIsThatRequestsError) {
    const struct {
        std::function<WebResult<int>()> work;
        std::string error;
    } cases[] = {
        {[]() -> WebResult<int> { throw std::bad_alloc(); }, "out of memory"},
        {[]() -> WebResult<int> { throw std::runtime_error("odd"); }, "request failed: odd"},
        {[]() -> WebResult<int> { throw 7; }, "request failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        RequestAnswer<int> answer = start_request<int>(c.work, RequestRoute::unordered_read());
        ASSERT_TRUE(answer.answered_within(test::STUCK_AFTER));
        const WebResult<int> got = answer.wait();
        ASSERT_FALSE(got.ok());
        EXPECT_EQ(got.message(), c.error);
    }
}

// On one lane a write never waits for a read the service holds, and a read waits for the writes
// started before it (so it never answers with what was there before them), naming the nearest.
TEST(RequestThread, OnALaneRequestsWaitForEarlierWritesOnly) {
    WebTestServer service;
    service.route("GET /api/read", nlohmann::json::array({{{"hold", "read"}, {"body", "r"}}}));
    service.route("POST /api/write", nlohmann::json::array({{{"hold", "write"}}}));
    service.reply("GET /api/after", 200, "a");
    const HttpRequest read = service.api_request(HttpMethod::Get, "/read");
    const HttpRequest write = service.api_request(HttpMethod::Post, "/write");
    const HttpRequest after = service.api_request(HttpMethod::Get, "/after");
    const RequestLane lane;
    const RequestRoute as_read = RequestRoute::read_on(lane);
    const RequestRoute as_write = RequestRoute::write_on(lane, WhenDropped::Cancel, "write");
    RequestAnswer<std::string> held = start_request<std::string>([read] { return fetch_text(read); }, as_read);
    ASSERT_TRUE(service.wait_for_requests(1));
    RequestAnswer<WebDone> written = start_request<WebDone>([write] { return send_request(write); }, as_write);
    ASSERT_TRUE(service.wait_for_requests(2));
    EXPECT_FALSE(held.answered_within(std::chrono::milliseconds(0)));  // the read is still held
    EXPECT_EQ(written.waiting_for(), std::nullopt);
    RequestAnswer<std::string> later = start_request<std::string>([after] { return fetch_text(after); }, as_read);
    EXPECT_EQ(later.waiting_for(), "write");
    RequestAnswer<std::string> withdrawn = start_request<std::string>([after] { return fetch_text(after); }, as_read);
    EXPECT_TRUE(withdrawn.withdraw());
    EXPECT_FALSE(written.withdraw());  // it has begun
    service.release("write");
    ASSERT_TRUE(later.answered_within(test::STUCK_AFTER));
    const auto got = service.requests();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1].request_line, "POST /api/write HTTP/1.1");
    EXPECT_EQ(got[2].request_line, "GET /api/after HTTP/1.1");
    EXPECT_EQ(later.wait().value(), "a");
    ASSERT_TRUE(withdrawn.answered_within(test::STUCK_AFTER));
    EXPECT_EQ(withdrawn.wait().message(), "cancelled");
    service.release("read");
}

// How long after its cut a held write has ended on our side and the write behind it has reached
// the service: the cut ends the transfer within CANCEL_LOOK_MS; libcurl's own progress call,
// about once a second while a service is silent, would take twice this.
constexpr double CUT_BOUND_S = 0.5;

double steady_now_s() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A write the service holds is made moot by the write behind it (an accept by its decline): cut,
// even one started to be finished, it ends at once, and the next write reaches the service right
// after it, never before it. A cut of a write still waiting for its turn withdraws it.
TEST(RequestThread, ACutWriteEndsAtOnceAndTheWriteBehindItGoesRightAfter) {
    WebTestServer service;
    service.route("POST /api/held", nlohmann::json::array({{{"hold", "never"}}}));
    service.reply("POST /api/undo", 200, "");
    const HttpRequest held = service.api_request(HttpMethod::Post, "/held");
    const HttpRequest undo = service.api_request(HttpMethod::Post, "/undo");
    for (const WhenDropped when_dropped : {WhenDropped::Finish, WhenDropped::Cancel}) {
        SCOPED_TRACE(when_dropped == WhenDropped::Finish ? "a write to be finished" : "a write cancelled when dropped");
        const size_t before = service.requests().size();
        const RequestLane lane;
        RequestAnswer<WebDone> moot = start_request<WebDone>([held] { return send_request(held); },
                                                             RequestRoute::write_on(lane, when_dropped, "accept"));
        ASSERT_TRUE(service.wait_for_requests(before + 1));
        RequestAnswer<WebDone> waiting = start_request<WebDone>([held] { return send_request(held); },
                                                                RequestRoute::write_on(lane, when_dropped, "accept"));
        RequestAnswer<WebDone> undone = start_request<WebDone>([undo] { return send_request(undo); },
                                                               RequestRoute::write_on(lane, WhenDropped::Finish, "decline"));
        EXPECT_FALSE(undone.answered_within(std::chrono::milliseconds(0)));
        const double cut_at = steady_now_s();
        waiting.cut();
        moot.cut();
        ASSERT_TRUE(undone.answered_within(test::STUCK_AFTER));
        EXPECT_TRUE(undone.wait().ok());
        ASSERT_TRUE(moot.answered_within(test::STUCK_AFTER));
        EXPECT_EQ(moot.wait().message(), "cancelled");
        ASSERT_TRUE(waiting.answered_within(test::STUCK_AFTER));
        EXPECT_EQ(waiting.wait().message(), "cancelled");
        const auto& got = service.requests();
        ASSERT_EQ(got.size(), before + 2);  // the waiting one never went
        EXPECT_EQ(got[before + 1].request_line, "POST /api/undo HTTP/1.1");
        const double after_cut = got[before + 1].at_s - cut_at;
        EXPECT_LE(after_cut, CUT_BOUND_S) << "the write behind the cut one reached the service " << after_cut
                                          << " s after the cut; the bound is " << CUT_BOUND_S << " s";
    }
    service.release("never");
}

}  // namespace
}  // namespace quill
