// Tests of the headless runner's option parsing.
#include "headless_options.h"

#include <gtest/gtest.h>

#include <vector>

#include "headless_test_support.h"

namespace quill {
namespace {

using headless_test::parse;

// Empty arguments must give the struct's defaults. The full command line then sets every valued
// option, in an order different from the struct's, with the seed at its largest value, UINT64_MAX.
// A --bot-wait of 3600 must compare equal to 3600 seconds even though the field holds
// milliseconds.
TEST(ParseHeadlessArgs, DefaultsAndEveryOption) {
    const Result<HeadlessOptions> none = parse({});
    ASSERT_TRUE(none.ok());
    EXPECT_EQ(none->seed, 1u);
    EXPECT_EQ(none->seats, 2u);
    EXPECT_EQ(none->preset, ScenarioPreset::Standard);
    EXPECT_FALSE(none->commands_path.has_value());
    EXPECT_EQ(none->bot_wait, HEADLESS_BOT_WAIT);

    const Result<HeadlessOptions> all = parse({"--ticks", "2000", "--seed", "18446744073709551615", "--seats",
                                               "8", "--preset", "StressTest", "--commands", "c.jsonl", "--bot-wait",
                                               "3600"});
    ASSERT_TRUE(all.ok()) << all.message();
    EXPECT_EQ(all->seed, UINT64_MAX);
    EXPECT_EQ(all->seats, 8u);
    EXPECT_EQ(all->preset, ScenarioPreset::StressTest);
    EXPECT_EQ(all->ticks, 2000u);
    EXPECT_EQ(all->commands_path, "c.jsonl");
    EXPECT_EQ(all->bot_wait, std::chrono::seconds(3600));
    EXPECT_TRUE(parse({"--help"})->help);
}

// Each case must fail with a message that contains its `mentions` text and has no line break. The
// cases cover both edges of each range (seats 1 and 9, bot-wait 0 and 3601), a seed one past
// UINT64_MAX, signs, trailing junk, empty values, a missing value, an unknown flag, a bare word
// and a repeated option.
TEST(ParseHeadlessArgs, RejectsBadArguments) {
    const struct { std::vector<std::string_view> args; const char* mentions; } cases[] = {
        {{"--seats", "1"}, "2 to 8"},
        {{"--seats", "9"}, "2 to 8"},
        {{"--seed", "-1"}, "unsigned"},
        {{"--seed", "18446744073709551616"}, "unsigned"},
        {{"--seed", "12x"}, "unsigned"},
        {{"--seed", ""}, "unsigned"},
        {{"--ticks"}, "needs a value"},
        {{"--preset", "Stress Test"}, "StressTest"},
        {{"--frobnicate"}, "unknown argument"},
        {{"5"}, "unknown argument"},
        {{"--seed", "1", "--seed", "2"}, "twice"},
        {{"--commands", ""}, "file name"},
        {{"--bot-wait", "0"}, "1 to 3600"},
        {{"--bot-wait", "3601"}, "1 to 3600"},
        {{"--bot-wait", "1.5"}, "unsigned"},
    };
    for (const auto& c : cases) {
        // Names the failing case in the assertion output, since every case shares the same checks.
        SCOPED_TRACE(c.mentions);
        const Result<HeadlessOptions> got = parse(c.args);
        ASSERT_FALSE(got.ok());
        EXPECT_NE(got.message().find(c.mentions), std::string::npos) << got.message();
        EXPECT_EQ(got.message().find('\n'), std::string::npos);  // one line
    }
}

// Walks the spec table itself, so an option added to headless_option_specs is checked with no
// change to this test.
TEST(HeadlessUsage, ListsEveryOption) {
    const std::string usage = headless_usage();
    for (const HeadlessOptionSpec& s : headless_option_specs())
        EXPECT_NE(usage.find(s.name), std::string::npos) << s.name;
}

}  // namespace
}  // namespace quill
