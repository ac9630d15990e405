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
    HttpRequest request;
    request.url = service.api() + "/held";
    RequestAnswer<std::string> answer = start_request<std::string>([request] { return fetch_text(request); });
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
        RequestAnswer<int> answer = start_request<int>(c.work);
        ASSERT_TRUE(answer.answered_within(test::STUCK_AFTER));
        const WebResult<int> got = answer.wait();
        ASSERT_FALSE(got.ok());
        EXPECT_EQ(got.message(), c.error);
    }
}

}  // namespace
}  // namespace quill
