// Reading a whole file from outside with a size limit that holds before anything is read.
#include "io/file_read.h"

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/heap_watch_test_fixture.h"
#include "io/temp_dir_test_fixture.h"
#include "io/whole_file_test_support.h"

namespace quill {
namespace {

using ::testing::HasSubstr;

TEST(ReadFileAtMost, RegularFilesUpToTheLimit) {
    const TempDir dir;
    const struct { const char* name; std::string text; uint64_t limit; bool ok; } cases[] = {
        {"empty", "", 0, true},
        {"at the limit", "12345", 5, true},
        {"one past", "123456", 5, false},
        {"with a NUL", std::string("a\0b", 3), 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = (dir / c.name).string();
        write_whole_file(path, c.text);
        Result<std::string> got = read_file_at_most(path, c.limit);
        ASSERT_EQ(got.ok(), c.ok) << (got.ok() ? "" : got.message());
        if (c.ok) {
            EXPECT_EQ(*got, c.text);
        } else {
            EXPECT_EQ(got.message(), path + " is larger than " + std::to_string(c.limit) + " bytes");
        }
    }
}

// The size is checked before reading: a sparse file of 257 MiB costs nothing to refuse.
TEST(ReadFileAtMost, LargeRegularFilesAreRefusedByTheirSize) {
    const TempDir dir;
    const auto path = (dir / "huge").string();
    write_whole_file(path, "");
    std::filesystem::resize_file(path, uint64_t{257} << 20);
    Result<std::string> got = read_file_at_most(path, uint64_t{256} << 20);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.message(), path + " is larger than 256 MiB");
}

// Devices and pipes have no size: they are refused once past the limit.
TEST(ReadFileAtMost, EndlessSourcesStopOnePastTheLimit) {
    Result<std::string> zero = read_file_at_most("/dev/zero", 100000);
    ASSERT_FALSE(zero.ok());
    EXPECT_EQ(zero.message(), "/dev/zero is larger than 100000 bytes");

    const TempDir dir;
    const auto fifo = (dir / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << "0123456789"; });
    Result<std::string> piped = read_file_at_most(fifo, 10);
    writer.join();
    ASSERT_TRUE(piped.ok()) << piped.message();
    EXPECT_EQ(*piped, "0123456789");
}

// A device is held to its limit in memory too: the heap holds the limit and one piece at most
// while it is read and refused, never a text grown by doubling past it.
TEST(ReadFileAtMost, EndlessSourcesHoldTheLimitAndOnePieceAtMost) {
    constexpr uint64_t LIMIT = uint64_t{16} << 20;
    constexpr size_t PIECE = size_t{64} << 10;
    const TempDir dir;
    const auto link = (dir / "zero").string();
    std::filesystem::create_symlink("/dev/zero", link);
    const struct { const char* name; std::function<bool()> read; } cases[] = {
        {"read_file_at_most", [&] { return !read_file_at_most(link, LIMIT).ok(); }},
        {"open_json_text", [&] { return !open_json_text(link, LIMIT).ok(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool refused = false;
        const HeapFigures f = heap_figures_of([&] { refused = c.read(); });
        EXPECT_TRUE(refused);
        // 16 KiB for the path, the error text and the source that holds the text
        EXPECT_LE(f.peak_bytes, LIMIT + PIECE + (16 << 10)) << "a device held more than the 16 MiB limit and one 64 KiB piece";
    }
}

TEST(ReadFileAtMost, SystemErrorsNameThePath) {
    const TempDir dir;
    const struct { std::string path; const char* want; } cases[] = {
        {(dir / "missing").string(), "No such file or directory"},
        {dir.path().string(), "Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Result<std::string> got = read_file_at_most(c.path, 100);
        ASSERT_FALSE(got.ok());
        EXPECT_THAT(got.message(), HasSubstr("cannot read " + c.path + ": "));
        EXPECT_THAT(got.message(), HasSubstr(c.want));
    }
}

// Files the program finds by itself: only a regular file is read; a FIFO without a writer,
// which a blocking open would wait on for ever, fails at once.
TEST(ReadRegularFileAtMost, ReadsOnlyRegularFilesWithinTheLimit) {
    const TempDir dir;
    const auto file = (dir / "settings.json").string();
    write_whole_file(file, "{}");
    const auto fifo = (dir / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const auto missing = (dir / "missing").string();
    const struct { std::string path; uint64_t limit; const char* want; } cases[] = {
        {file, 2, nullptr},
        {file, 1, " is larger than 1 bytes"},
        {fifo, 100, " is not a regular file"},
        {"/dev/zero", 100, " is not a regular file"},
        {dir.path().string(), 100, " is not a regular file"},
        {missing, 100, ": No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Result<std::string> got = read_regular_file_at_most(c.path, c.limit);
        if (c.want == nullptr) {
            ASSERT_TRUE(got.ok()) << got.message();
            EXPECT_EQ(*got, "{}");
        } else {
            ASSERT_FALSE(got.ok());
            EXPECT_THAT(got.message(), HasSubstr(c.path));
            EXPECT_THAT(got.message(), HasSubstr(c.want));
        }
    }
}

// Every piece of a source, joined.
std::string all_pieces(JsonTextSource& source, size_t& pieces) {
    std::string text;
    pieces = 0;
    for (;;) {
        Result<std::string_view> piece = source.next_piece();
        EXPECT_TRUE(piece.ok()) << piece.message();
        if (!piece.ok() || piece->empty()) return text;
        text += *piece;
        pieces += 1;
    }
}

// A regular file comes in pieces, and an error's position is found by reading it again; a pipe
// is read whole first, as it cannot be read twice.
TEST(OpenJsonText, RegularFilesInPiecesPipesWhole) {
    const TempDir dir;
    std::string text;
    for (int line = 0; text.size() < (size_t{1} << 20); ++line) text += "line " + std::to_string(line) + "\n";
    const auto path = (dir / "lines").string();
    write_whole_file(path, text);
    Result<std::unique_ptr<JsonTextSource>> file = open_json_text(path, uint64_t{4} << 20);
    ASSERT_TRUE(file.ok()) << file.message();
    size_t pieces = 0;
    EXPECT_EQ(all_pieces(**file, pieces), text);
    EXPECT_GT(pieces, 1u);
    const size_t at = text.find("line 70000\n") + 3;
    EXPECT_EQ((*file)->position(static_cast<uint32_t>(at)).line, 70001u);
    EXPECT_EQ((*file)->position(static_cast<uint32_t>(at)).column, 3u);
    EXPECT_EQ((*file)->position(0).line, 1u);

    const auto fifo = (dir / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << "ab\ncd"; });
    Result<std::unique_ptr<JsonTextSource>> piped = open_json_text(fifo, 10);
    writer.join();
    ASSERT_TRUE(piped.ok()) << piped.message();
    EXPECT_EQ(all_pieces(**piped, pieces), "ab\ncd");
    EXPECT_EQ(pieces, 1u);
    EXPECT_EQ((*piped)->position(4).line, 2u);
}

// The same limits and errors as read_file_at_most, before anything is read.
TEST(OpenJsonText, LimitsAndErrorsOfReadFileAtMost) {
    const TempDir dir;
    const auto big = (dir / "big").string();
    write_whole_file(big, "123456");
    const auto huge = (dir / "huge").string();
    write_whole_file(huge, "");
    std::filesystem::resize_file(huge, uint64_t{257} << 20);
    const struct { std::string path; uint64_t limit; std::string want; } cases[] = {
        {big, 5, big + " is larger than 5 bytes"},
        {huge, uint64_t{256} << 20, huge + " is larger than 256 MiB"},
        {"/dev/zero", 100000, "/dev/zero is larger than 100000 bytes"},
        {(dir / "missing").string(), 10, "cannot read " + (dir / "missing").string() + ": No such file or directory"},
        {dir.path().string(), 10, "cannot read " + dir.path().string() + ": Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Result<std::unique_ptr<JsonTextSource>> got = open_json_text(c.path, c.limit);
        ASSERT_FALSE(got.ok());
        EXPECT_EQ(got.message(), c.want);
    }
}

TEST(ByteLimitText, MebibytesKibibytesOrBytes) {
    EXPECT_EQ(byte_limit_text(uint64_t{256} << 20), "256 MiB");
    EXPECT_EQ(byte_limit_text(2048), "2 KiB");
    EXPECT_EQ(byte_limit_text(1500), "1500 bytes");
}

}  // namespace
}  // namespace quill
