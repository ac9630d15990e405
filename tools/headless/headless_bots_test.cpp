// Tests of the headless runner's Python bot seats: the option and a real bot changing a match.
#include "headless_bots.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>

#include <cerrno>
#include <deque>
#include <sstream>

#include "ai/bot_test_fixture.h"
#include "core/stderr_test_fixture.h"
#include "headless_options.h"
#include "headless_run.h"
#include "headless_test_support.h"

namespace quill {
namespace {

using bot_test::ScopedEnv;

// Whether this process has no child left, running or unreaped.
bool no_child_left() {
    siginfo_t info{};
    return waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == -1 && errno == ECHILD;
}

TEST(ParseBotSeats, SeatEqualsScriptLists) {
    const struct {
        const char* text;
        std::vector<HeadlessBotSeat> want;  // empty: an error
    } cases[] = {
        {"0=a.py", {{0, "a.py"}}},
        {"1=bots/x.py,7=/abs/y.py", {{1, "bots/x.py"}, {7, "/abs/y.py"}}},
        {"3=a=b.py", {{3, "a=b.py"}}},
        {"", {}},
        {"a.py", {}},
        {"0=", {}},
        {"=a.py", {}},
        {"8=a.py", {}},
        {"-1=a.py", {}},
        {"x=a.py", {}},
        {"0=a.py,", {}},
        {"0=a.py,0=b.py", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Result<std::vector<HeadlessBotSeat>> got = parse_bot_seats(c.text);
        if (c.want.empty()) {
            EXPECT_FALSE(got.ok());
        } else {
            ASSERT_TRUE(got.ok()) << got.message();
            EXPECT_EQ(*got, c.want);
        }
    }
}

TEST(ParseBotSeats, SeatMustBeInTheMatch) {
    const std::vector<std::string_view> outside{"--bot", "2=a.py"};
    const Result<HeadlessOptions> bad = parse_headless_args(outside);
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.message(), "--bot seat 2 is not in a match of 2 seats");
    const std::vector<std::string_view> inside{"--bot", "2=a.py", "--seats", "3"};
    const Result<HeadlessOptions> good = parse_headless_args(inside);
    ASSERT_TRUE(good.ok()) << good.message();
    EXPECT_EQ(good->bots, (std::vector<HeadlessBotSeat>{{2, "a.py"}}));
    const std::vector<std::string_view> both{"--bot", "1=a.py", "--ai", "0,1"};
    const Result<HeadlessOptions> clash = parse_headless_args(both);
    ASSERT_FALSE(clash.ok());
    EXPECT_EQ(clash.message(), "seat 1 is given to both --ai and --bot");
}

using headless_test::run_text;

// A starter bot plays seat 0 through the real worker: its orders change the match, and because
// every answer is awaited, two runs print the same checksums. A run ends with its bot reaped.
TEST(RunHeadlessWithBot, StarterBotPlaysAndRunsRepeat) {
    const std::string resources = std::string(QUILLROW_SOURCE_DIR) + "/resources";
    const ScopedEnv sdk("QUILLROW_SDK_PATH", (resources + "/sdk").c_str());
    const ScopedEnv no_cache("PYTHONDONTWRITEBYTECODE", "1");
    HeadlessOptions options;
    options.seed = 3;
    options.ticks = 240;
    const std::string idle = run_text(options);
    options.bots = {{0, resources + "/bots/rusher.py"}};
    quill::test::capture_stderr();
    const std::string first = run_text(options);
    EXPECT_TRUE(no_child_left());
    const std::string second = run_text(options);
    EXPECT_TRUE(no_child_left());
    ::testing::internal::GetCapturedStderr();
    EXPECT_NE(first.find("checksum 240 "), std::string::npos);
    EXPECT_EQ(first, second);
    EXPECT_NE(first, idle);
}

// A bot that cannot start leaves its seat to the built-in AI from the first tick, with one
// warning: whether its start fails at once (no interpreter) or only after a while (it ends before
// its init answer). The runner waits for every start to end before the match begins.
TEST(RunHeadlessWithBot, UnstartableBotFallsBackToTheBuiltInAi) {
    const ScopedEnv sdk("QUILLROW_SDK_PATH", nullptr);
    HeadlessOptions options;
    options.seed = 3;
    options.ticks = 240;
    const std::string idle = run_text(options);
    options.ai_seats = {1};
    const std::string ai = run_text(options);
    const struct {
        const char* name;
        const char* python;  // null: this environment's
        std::string script;
        std::vector<std::pair<const char*, const char*>> env;
    } cases[] = {
        {"no interpreter", "/nonexistent/python3", "whatever.py", {}},
        {"ends before its init answer after 0.5 s", nullptr, bot_test::fixture("crash_bot.py"),
         {{"QUILLROW_TEST_CRASH", "before_init"}, {"QUILLROW_TEST_CRASH_AFTER_S", "0.5"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedEnv python("QUILLROW_PYTHON", c.python);
        std::deque<ScopedEnv> env;
        for (const auto& [name, value] : c.env) env.emplace_back(name, value);
        options.ai_seats.clear();
        options.bots = {{1, c.script}};
        quill::test::capture_stderr();
        const std::string with_dead_bot = run_text(options);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(with_dead_bot, ai) << "the seat must be the built-in AI's from the first tick: the runner waits "
                                        "for its bots' starts (HEADLESS_BOT_START_WAIT)";
        EXPECT_NE(with_dead_bot, idle);
        EXPECT_NE(err.find("[python_ai] WARNING: failed to spawn '" + c.script + "' for player 1"), std::string::npos)
            << err;
        EXPECT_TRUE(no_child_left());
    }
}

}  // namespace
}  // namespace quill
