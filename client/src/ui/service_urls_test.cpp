/*
 * Checks that each service address takes its environment variable exactly as given: a trailing
 * slash, spaces and an empty value are all kept. When the variable is unset, or is not valid
 * UTF-8, the address falls back to a default on one https host, and the web address is that host
 * with no path.
 */
#include "ui/service_urls.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace quill {
namespace {

TEST(ServiceUrls, EnvironmentWinsUnchangedElseDefaultsOnOneHost) {
    unsetenv("API_URL");
    unsetenv("MATCHMAKING_URL");
    const std::string api = api_url();
    const std::string mm = matchmaking_url();
    ASSERT_EQ(api.rfind("https://", 0), 0u);
    ASSERT_TRUE(api.ends_with("/api"));
    ASSERT_TRUE(mm.ends_with("/orchestrator"));
    // "/api" is 4 characters and "/orchestrator" is 13, so stripping each suffix must leave the
    // same host in both defaults.
    EXPECT_EQ(api.substr(0, api.size() - 4), mm.substr(0, mm.size() - 13));

    const struct { const char* value; const char* want; } cases[] = {
        {"http://localhost:8080/", "http://localhost:8080/"},  // trailing "/" kept
        {" spaced ", " spaced "},                              // no trimming
        {"", ""},                                              // set but empty
        {"\xff\xfe", nullptr},                                 // not UTF-8: unset
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        setenv("API_URL", c.value, 1);
        setenv("MATCHMAKING_URL", c.value, 1);
        // A null want means the value counts as unset, so the default read before any variable was
        // set is expected.
        EXPECT_EQ(api_url(), c.want ? std::string(c.want) : api);
        EXPECT_EQ(matchmaking_url(), c.want ? std::string(c.want) : mm);
    }
    // Cleared so that later tests in the process see the defaults again.
    unsetenv("API_URL");
    unsetenv("MATCHMAKING_URL");
}

TEST(ServiceUrls, WebUrlIsTheSameHostWithoutAPath) {
    unsetenv("WEB_URL");
    unsetenv("API_URL");
    const std::string api = api_url();
    // The web default plus "/api" equals the API default: the same host, with no path of its own.
    EXPECT_EQ(web_url() + "/api", api);
    setenv("WEB_URL", "http://127.0.0.1:9/site/", 1);
    EXPECT_EQ(web_url(), "http://127.0.0.1:9/site/");
    unsetenv("WEB_URL");
}

}  // namespace
}  // namespace quill
