// Tests of the headless runner's built-in AI seats: the --ai option and AI-against-AI matches.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "headless_options.h"
#include "headless_run.h"
#include "headless_test_support.h"

namespace quill {
namespace {

using headless_test::parse;

// Seats come back sorted whatever order they are given in: "7,2,5" gives {2, 5, 7}. "--ai 3
// --seats 4" passes because seat 3 is checked against --seats only after every option is read. No
// arguments give no AI seats.
TEST(HeadlessAiOption, ParsesSeatListsAscending) {
    const struct {
        std::vector<std::string_view> args;
        std::vector<PlayerId> want;
    } cases[] = {
        {{"--ai", "0"}, {0}},
        {{"--ai", "1,0"}, {0, 1}},
        {{"--seats", "8", "--ai", "7,2,5"}, {2, 5, 7}},
        {{"--ai", "3", "--seats", "4"}, {3}},  // the seat check waits for every option
        {{}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "args " << c.args.size());
        const Result<HeadlessOptions> o = parse_headless_args(c.args);
        ASSERT_TRUE(o.ok()) << o.message();
        EXPECT_EQ(o->ai_seats, c.want);
    }
}

// Each case must fail with exactly this message. "0," fails on the empty part after the comma.
// "-1" fails in the unsigned parse, not in the range check. "2" fails only against the default of
// two seats. A bare "--ai" fails before its value is parsed.
TEST(HeadlessAiOption, RejectsBadSeatLists) {
    const struct {
        std::vector<std::string_view> args;
        std::string want;
    } cases[] = {
        {{"--ai", "0,0"}, "--ai names seat 0 twice"},
        {{"--ai", "8"}, "--ai seat must be 0 to 7, not 8"},
        {{"--ai", "0,"}, "--ai seat must be an unsigned integer, not \"\""},
        {{"--ai", ""}, "--ai seat must be an unsigned integer, not \"\""},
        {{"--ai", "-1"}, "--ai seat must be an unsigned integer, not \"-1\""},
        {{"--ai", "2"}, "--ai seat 2 is not below --seats 2"},
        {{"--ai"}, "--ai needs a value SEAT[,SEAT...]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.want);
        const Result<HeadlessOptions> o = parse_headless_args(c.args);
        ASSERT_FALSE(o.ok());
        EXPECT_EQ(o.message(), c.want);
    }
}

using headless_test::run_text;

// The "checksum 480 " line shows the run reached tick 480, and a second run must print the same
// text. Clearing the AI seats and getting a different text proves the AI actually gave orders.
TEST(HeadlessAiMatch, SameSeedSameChecksumsAndTheAiActs) {
    Result<HeadlessOptions> options = parse({"--seed", "21", "--ai", "0,1", "--ticks", "480"});
    ASSERT_TRUE(options.ok()) << options.message();
    const std::string first = run_text(*options);
    ASSERT_NE(first.find("checksum 480 "), std::string::npos) << first;
    EXPECT_EQ(run_text(*options), first);

    options->ai_seats.clear();
    EXPECT_NE(run_text(*options), first) << "the AI seats changed nothing";
}

// Two built-in AIs play a whole Standard match: it ends, and a second run repeats it exactly.
TEST(HeadlessAiMatch, AiAgainstAiReachesItsEndDeterministically) {
    // The tick bound only caps the run: the test expects a game_over line well before tick 30,000.
    Result<HeadlessOptions> options = parse({"--seed", "5", "--ai", "0,1", "--ticks", "30000"});
    ASSERT_TRUE(options.ok()) << options.message();
    const std::string first = run_text(*options);
    const size_t over = first.find("game_over ");
    ASSERT_NE(over, std::string::npos) << "no end within 30,000 ticks";
    // The first newline after "game_over " must end the text, so the game_over line is the last
    // one and nothing follows the end.
    EXPECT_EQ(first.find('\n', over) + 1, first.size()) << "nothing may follow the end";
    EXPECT_EQ(run_text(*options), first);
}

}  // namespace
}  // namespace quill
