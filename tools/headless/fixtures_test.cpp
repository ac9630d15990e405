// Replays the committed fixture matches in-process and compares their checksum lines with the
// expected files (scripts/checks/release_build.sh does the same with g++ at -O3).
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "headless_options.h"
#include "headless_run.h"
#include "io/whole_file_test_support.h"
#include "sim/match_script.h"

namespace quill {
namespace {

// Paths are built from the compile-time source directory, so the test finds its fixtures whatever
// the working directory is. Each fixture is a NAME.args file with the runner's arguments, an
// optional NAME.jsonl of commands, and NAME.expected with the output it must print.
const std::filesystem::path FIXTURES = std::filesystem::path(QUILLROW_SOURCE_DIR) / "tools/headless/fixtures";

// std::getline drops each '\n', and a trailing newline yields no empty last line, so "a\nb\n" and
// "a\nb" both give two lines.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Only .args files define a fixture. They are sorted because directory_iterator's order is
// unspecified, and this keeps failures in the same order on every filesystem. Fewer than three
// fixtures fails, so an empty or misplaced directory cannot pass with nothing checked.
TEST(DeterminismFixtures, MatchTheCommittedChecksums) {
    std::vector<std::filesystem::path> fixtures;
    for (const auto& entry : std::filesystem::directory_iterator(FIXTURES))
        if (entry.path().extension() == ".args") fixtures.push_back(entry.path());
    std::sort(fixtures.begin(), fixtures.end());
    ASSERT_GE(fixtures.size(), 3u) << "fixtures missing in " << FIXTURES;

    for (const std::filesystem::path& args_file : fixtures) {
        const std::string name = args_file.stem().string();
        SCOPED_TRACE(name);
        // The arguments are split on whitespace, so they may span lines, but no value can hold a
        // space.
        std::istringstream arg_text(read_whole_file(args_file));
        std::vector<std::string> words;
        for (std::string w; arg_text >> w;) words.push_back(w);
        const std::vector<std::string_view> args(words.begin(), words.end());
        const Result<HeadlessOptions> options = parse_headless_args(args);
        ASSERT_TRUE(options.ok()) << options.message();

        std::vector<RecordedBatch> batches;
        const std::filesystem::path commands = FIXTURES / (name + ".jsonl");
        // Without a commands file the match runs with no recorded batches.
        if (std::filesystem::exists(commands)) {
            Result<std::vector<RecordedBatch>> parsed = parse_command_lines(read_whole_file(commands));
            ASSERT_TRUE(parsed.ok()) << parsed.message();
            batches = std::move(*parsed);
        }

        std::ostringstream out;
        run_headless(*options, batches, out);
        const std::vector<std::string> got = lines_of(out.str());
        const std::vector<std::string> want = lines_of(read_whole_file(FIXTURES / (name + ".expected")));
        // An empty expected file would let an empty output pass.
        ASSERT_FALSE(want.empty());
        // Lines are compared only up to the shorter length, so a failure names the first differing
        // line. The size check afterwards still catches missing or extra trailing lines.
        for (size_t i = 0; i < std::min(got.size(), want.size()); ++i)
            ASSERT_EQ(got[i], want[i]) << "first difference at line " << i + 1;
        EXPECT_EQ(got.size(), want.size());
    }
}

}  // namespace
}  // namespace quill
