// Tests of command batches read from JSON lines and of the presets' starting matches.
#include "sim/match_script.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/heap_watch_test_fixture.h"
#include "io/file_read.h"
#include "io/temp_dir_test_fixture.h"
#include "io/whole_file_test_support.h"

namespace quill {
namespace {

// Exercises the scripted-match helpers: command batches parsed from JSON-lines text in memory or
// from a file in a temporary directory, the line-numbered errors they produce, and the heap peak
// while reading. It also checks how submit_due_batches moves its cursor and what the presets'
// starting matches hold. File and in-memory reads of the same text must give equal results.
TEST(ParseCommandLines, ReadsBatchesInOrder) {
    // Both a blank line and a line of only blanks ending in \r\n are skipped. The last line uses
    // the array shape [tick,[[player,command]]] and repeats tick 3, which is accepted because
    // ticks only must not go down.
    const char* text =
        "{\"tick\":0,\"commands\":[{\"player\":1,\"command\":{\"HaltUnit\":{\"unit_id\":5}}}]}\n"
        "\n"
        "  \r\n"
        "{\"commands\":[],\"tick\":3}\r\n"
        "[3,[[0,{\"EliminatePlayer\":[0]}]]]";
    const Result<std::vector<RecordedBatch>> got = parse_command_lines(text);
    ASSERT_TRUE(got.ok()) << got.message();
    ASSERT_EQ(got->size(), 3u);
    EXPECT_EQ((*got)[0].first, 0u);
    EXPECT_EQ((*got)[0].second, (std::vector<PlayerCommand>{{1, Command::HaltUnit{5}}}));
    EXPECT_EQ((*got)[1].first, 3u);
    EXPECT_TRUE((*got)[1].second.empty());
    EXPECT_EQ((*got)[2].second, (std::vector<PlayerCommand>{{0, Command::EliminatePlayer{0}}}));
    // Empty text gives success with no batches, since the first fetch already reaches the end.
    EXPECT_TRUE(parse_command_lines("").ok());
}

TEST(ParseCommandLines, NamesTheBadLine) {
    const struct { const char* text; const char* mentions; } cases[] = {
        {"{\"tick\":0,\"commands\":[]}\n{\"tick\":1}", "line 2: missing field `commands`"},
        {"{\"tick\":5,\"commands\":[]}\n{\"tick\":4,\"commands\":[]}", "line 2: tick 4 comes after tick 5"},
        {"{\"tick\":-1,\"commands\":[]}", "line 1:"},
        {"{\"tick\":0,\"commands\":[{\"player\":256,\"command\":{\"HaltUnit\":{\"unit_id\":5}}}]}", "line 1:"},
        {"{\"tick\":0,\"commands\":[]} trailing", "line 1:"},
        {"\n\n{\"tick\":0,", "line 3:"},
    };
    // The same error must come out whether the bad line is the first, the second or after blanks.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Result<std::vector<RecordedBatch>> got = parse_command_lines(c.text);
        ASSERT_FALSE(got.ok());
        EXPECT_NE(got.message().find(c.mentions), std::string::npos) << got.message();
    }
}

// A commands file is read in pieces: long runs of blank lines and white space around the batches,
// many pieces long, read as the same text in memory does, and errors quote only an excerpt.
TEST(ParseCommandLines, FileInPiecesReadsAsTheText) {
    // Runs of 2^20 newlines or spaces span many pieces of the file source, so skipping must
    // continue across pieces.
    const std::string blank_lines(size_t{1} << 20, '\n');
    const std::string blanks(size_t{1} << 20, ' ');
    const std::string batch = R"({"tick":2,"commands":[{"player":1,"command":{"HaltUnit":{"unit_id":5}}}]})";
    const struct { const char* name; std::string text; const char* want; } cases[] = {
        {"batches between long blank runs", blank_lines + blanks + batch + blanks + "\r\n" + blank_lines + batch + "\n", nullptr},
        {"a batch on a line of its own", batch, nullptr},
        {"blank lines only", blank_lines + blanks, nullptr},
        {"a stray byte after long blanks", blank_lines + blanks + batch + blanks + "x\n",
         "line 1048577: trailing characters at line 1 column 2097226"},
        {"a long number", batch.substr(0, 8) + std::string(size_t{1} << 20, '7') + batch.substr(9), "line 1: number overflow parsing '777"},
        {"a long string where a name goes", R"({"tick":2,"commands":[{"player":1,"command":{")" + blanks + R"(":{}}}]})",
         "unknown variant `                                ...`"},
    };
    const TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (dir / "commands.jsonl").string();
        write_whole_file(path, c.text);
        Result<std::unique_ptr<JsonTextSource>> source = open_json_text(path, uint64_t{256} << 20);
        ASSERT_TRUE(source.ok()) << source.message();
        const Result<std::vector<RecordedBatch>> from_file = parse_command_lines(**source);
        const Result<std::vector<RecordedBatch>> from_text = parse_command_lines(c.text);
        if (c.want == nullptr) {
            ASSERT_TRUE(from_file.ok()) << from_file.message().substr(0, 300);
            ASSERT_TRUE(from_text.ok());
            // File and in-memory reads must yield identical batches.
            EXPECT_EQ(*from_file, *from_text);
            for (const RecordedBatch& b : *from_file) EXPECT_EQ(b.second, (std::vector<PlayerCommand>{{1, Command::HaltUnit{5}}}));
            continue;
        }
        ASSERT_FALSE(from_file.ok());
        EXPECT_THAT(from_file.message(), ::testing::HasSubstr(c.want)) << from_file.message().substr(0, 300);
        // Error messages must also match byte for byte, so positions do not depend on where pieces
        // split.
        EXPECT_EQ(from_file.message(), from_text.message());
        EXPECT_LT(from_file.message().size(), 400u);  // the names of the 15 orders, and an excerpt
    }
}

// A one-line file holds at most a replay's count of values and strings no longer than a name, so
// what reading it holds is bounded whatever the line: 16 MiB of values is refused after 2^20 of
// them, and a 16 MiB unknown key with a 16 MiB value costs no more than a short one.
TEST(ParseCommandLines, HoldsABoundedPieceOfALongLine) {
    // The 16 MiB array holds 8 Mi + 1 values, well past MAX_COMMAND_LINE_VALUES (2^20). It must be
    // refused while the heap peak stays under 40 MiB.
    constexpr size_t LONG_BYTES = size_t{16} << 20;
    std::string values = "[";
    for (size_t i = 0; i < LONG_BYTES / 2; ++i) values += "0,";
    values += "0]";
    const std::string long_run(LONG_BYTES, 'x');
    const struct {
        const char* name;
        std::string line;
        // An empty error means the line must parse, and peak_bytes bounds the heap peak reported
        // for the parse.
        const char* error;  // empty: read
        size_t peak_bytes;
        size_t batches = 1;  // read
    } cases[] = {
        {"values without end", values, "line 1: more than 1048576 JSON values to hold at once", size_t{40} << 20},
        {"a long unknown key and string",
         R"({"tick":4,")" + long_run + R"(":")" + long_run + R"(","commands":[]})", "", size_t{1} << 20},
        {"a long name where a command's goes",
         R"({"tick":4,"commands":[{"player":1,"command":")" + long_run + R"("}]})", "unknown variant", size_t{1} << 20},
        // Read a line at a time: the blank lines and white space between the batches are passed
        // over, never held, and never read as part of a batch.
        {"batches a line at a time, long blank lines between",
         "{\"tick\":4,\"commands\":[]}\n" + std::string(LONG_BYTES / 2, ' ') + "\n\n \t\r\n" +
             std::string(LONG_BYTES / 2, '\t') + "\n{\"tick\":5,\"commands\":[]}\n",
         "", size_t{1} << 20, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Result<std::vector<RecordedBatch>> got = Error{"not read"};
        // got is assigned inside the lambda so that only the parse call runs under
        // heap_figures_of.
        const HeapFigures f = heap_figures_of([&] { got = parse_command_lines(c.line); });
        if (*c.error == '\0') {
            ASSERT_TRUE(got.ok()) << got.message() << " (the file is read a line at a time)";
            // Only the blank-runs case expects two batches, at ticks 4 and 5, and every case's
            // first batch has tick 4.
            ASSERT_EQ(got->size(), c.batches);
            EXPECT_EQ(got->at(0).first, 4u);
        } else {
            ASSERT_FALSE(got.ok());
            EXPECT_THAT(got.message(), ::testing::HasSubstr(c.error));
            EXPECT_LT(got.message().size(), 400u);
        }
        EXPECT_LT(f.peak_bytes, c.peak_bytes);
    }
}

// With tick_count at 4, the batches stamped 2, 4 and 4 are due and the one stamped 5 is not. So
// next stops at 3 with three commands pending.
TEST(SubmitDueBatches, SubmitsEverythingStampedUpToTheTick) {
    GameState s;
    s.tick_count = 4;
    const std::vector<RecordedBatch> batches = {
        {2, {{0, Command::HaltUnit{1}}}}, {4, {{0, Command::HaltUnit{2}}}},
        {4, {{1, Command::HaltUnit{3}}}}, {5, {{0, Command::HaltUnit{4}}}}};
    size_t next = 0;
    submit_due_batches(s, batches, next);
    EXPECT_EQ(next, 3u);
    EXPECT_EQ(s.pending_commands.size(), 3u);
    // A second call at the same tick submits nothing and leaves next at 3.
    submit_due_batches(s, batches, next);
    EXPECT_EQ(next, 3u);
}

// StressTest and MicroCombat bring their scenario's units and win conditions. Standard, built as
// after betting, starts with no units.
TEST(NewPresetMatch, QuickStartPresetsApplyTheirScenario) {
    const GameState stress = new_preset_match(5, 2, ScenarioPreset::StressTest);
    EXPECT_EQ(stress.units.size(), 3000u);
    EXPECT_EQ(stress.win_condition, WinCondition::Never);
    EXPECT_TRUE(stress.map.resource_nodes.empty());
    const GameState micro = new_preset_match(5, 3, ScenarioPreset::MicroCombat);
    EXPECT_EQ(micro.units.size(), 24u);
    EXPECT_EQ(micro.win_condition, WinCondition::EliminateAllUnits);
    // Nine seats are clamped to 8, so this match's checksum equals the 8-seat one.
    const GameState standard = new_preset_match(5, 9, ScenarioPreset::Standard);
    EXPECT_EQ(standard.num_players, 8u);
    EXPECT_TRUE(standard.units.empty());
    EXPECT_EQ(standard.win_condition, WinCondition::DestroyMilitaryBuildings);
    EXPECT_EQ(standard.checksum(), new_preset_match(5, 8, ScenarioPreset::Standard).checksum());
}

}  // namespace
}  // namespace quill
