/*
 * Tests the command-line parsing from cli.h against tables of inputs and expected results. Seed
 * parsing is checked for the optional plus, leading zeros, the exact u64 limit and many kinds of
 * malformed text. Whole command lines are checked to see that the first "--connect" decides, that
 * only the second argument is read as a seed, and that the usage text matches exactly. A third
 * table builds writable argv strings and checks which one, if any, is zeroed in place.
 */
#include "app/cli.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

// Each case passes "/bin/q" as args[0], so the expected usage lines embed that path.
const std::string SEED_USAGE = "Usage: /bin/q [seed | --connect <token>]\n";
const std::string CONNECT_USAGE = "Usage: /bin/q --connect <base64-token>\n";

TEST(StartSeed, AcceptsDigitsWithOptionalPlus) {
    // "18446744073709551615" is the largest value accepted, and one more is rejected. The
    // fullwidth digit's bytes fall outside '0'–'9'.
    const struct { const char* in; std::optional<uint64_t> want; } cases[] = {
        {"42", 42}, {"+42", 42}, {"007", 7}, {"0", 0}, {"+0", 0},
        {"18446744073709551615", UINT64_MAX},
        {"18446744073709551616", std::nullopt}, {"99999999999999999999", std::nullopt},
        {"-1", std::nullopt}, {"+", std::nullopt}, {"-", std::nullopt}, {"", std::nullopt},
        {"4x2", std::nullopt}, {" 42", std::nullopt}, {"42 ", std::nullopt}, {"++4", std::nullopt},
        {"+-4", std::nullopt}, {"0x10", std::nullopt}, {"１", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(parse_start_seed(c.in), c.want);
    }
}

TEST(CommandLine, SeedAndConnectCases) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        CliAction want;
    };
    // "connect twice" shows that the token is whatever follows the first "--connect", even another
    // "--connect". "bad seed never parsed" shows that the seed is not checked once "--connect"
    // appears. An empty args vector starts without a seed.
    const Case cases[] = {
        {"no arguments", {"/bin/q"}, CliStart{}},
        {"seed", {"/bin/q", "42"}, CliStart{42}},
        {"plus seed", {"/bin/q", "+42"}, CliStart{42}},
        {"extra argument ignored", {"/bin/q", "42", "junk"}, CliStart{42}},
        {"bad seed", {"/bin/q", "4x2"}, CliUsageError{SEED_USAGE}},
        {"bad seed before good one", {"/bin/q", "x", "42"}, CliUsageError{SEED_USAGE}},
        {"empty seed", {"/bin/q", ""}, CliUsageError{SEED_USAGE}},
        {"overflow", {"/bin/q", "18446744073709551616"}, CliUsageError{SEED_USAGE}},
        {"connect", {"/bin/q", "--connect", "abc="}, CliConnect{"abc="}},
        {"seed before connect", {"/bin/q", "42", "--connect", "tok"}, CliConnect{"tok"}},
        {"seed after connect", {"/bin/q", "--connect", "tok", "42"}, CliConnect{"tok"}},
        {"bad seed never parsed", {"/bin/q", "x", "--connect", "tok"}, CliConnect{"tok"}},
        {"connect twice", {"/bin/q", "--connect", "--connect"}, CliConnect{"--connect"}},
        {"connect last", {"/bin/q", "42", "--connect"}, CliUsageError{CONNECT_USAGE}},
        {"program named --connect", {"--connect", "tok"}, CliConnect{"tok"}},
        {"no program path", {}, CliStart{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The alternatives are compared first. The std::get calls below would throw
        // std::bad_variant_access if they differed, so the mismatch is reported plainly before
        // that.
        EXPECT_EQ(parse_command_line(c.args).index(), c.want.index());
        // Parsing again gives the same result because parse_command_line reads only its const
        // argument.
        const CliAction got = parse_command_line(c.args);
        if (const auto* s = std::get_if<CliStart>(&got)) {
            EXPECT_EQ(s->start_seed, std::get<CliStart>(c.want).start_seed);
        }
        if (const auto* k = std::get_if<CliConnect>(&got)) {
            EXPECT_EQ(k->token, std::get<CliConnect>(c.want).token);
        }
        if (const auto* u = std::get_if<CliUsageError>(&got)) {
            EXPECT_EQ(u->message, std::get<CliUsageError>(c.want).message);
        }
    }
}

TEST(CommandLine, ConnectTokenIsBlankedInTheArguments) {
    // In "first --connect wins", index 2 is the second "--connect", which the parser takes as the
    // token; "tok" at index 3 must stay intact.
    const struct {
        const char* name;
        std::vector<std::string> args;
        int blanked;  // index of the zeroed argument, -1 for none
    } cases[] = {
        {"token after --connect", {"/bin/q", "--connect", "c2VjcmV0"}, 2},
        {"first --connect wins", {"/bin/q", "--connect", "--connect", "tok"}, 2},
        {"--connect last", {"/bin/q", "42", "--connect"}, -1},
        {"no --connect", {"/bin/q", "c2VjcmV0"}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<char>> storage;
        // Each argument is copied into its own writable buffer with a NUL appended, because the
        // function writes into the argv strings in place.
        for (const std::string& a : c.args) storage.emplace_back(a.begin(), a.end() + 0), storage.back().push_back('\0');
        std::vector<char*> argv;
        for (auto& a : storage) argv.push_back(a.data());
        blank_connect_token_argument(static_cast<int>(argv.size()), argv.data());
        for (size_t i = 0; i < c.args.size(); ++i) {
            // Dropping only the final terminator reads the full original length, so a blanked
            // argument shows as NUL bytes rather than a shortened string.
            const std::string now(storage[i].data(), storage[i].size() - 1);
            if (static_cast<int>(i) == c.blanked) {
                EXPECT_EQ(now, std::string(c.args[i].size(), '\0'));
            } else {
                EXPECT_EQ(now, c.args[i]);
            }
        }
    }
}

}  // namespace
}  // namespace quill
