#include "local/replay_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "core/stuck_test_fixture.h"
#include "local/temp_home_test_support.h"

namespace quill {
namespace {

namespace fs = std::filesystem;
using testing_local::TempHomeTest;

class ReplayFiles : public TempHomeTest {
protected:
    void write_aged(const fs::path& p, int age_seconds) {
        write_file(p, "{}");
        fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::seconds(age_seconds));
    }
};

TEST_F(ReplayFiles, SearchesSubFoldersAndListsNewestFirst) {
    write_aged("replays/old.json", 300);
    write_aged("replays/2024/nested.json", 100);
    write_aged("replays/new.json", 10);
    write_aged("replays/upper.JSON", 1);     // the extension must be exactly json
    write_aged("replays/notes.txt", 1);
    write_aged("../quillrow-training/replays/training.json", 200);
    const fs::path folders[] = {"replays", "../quillrow-training/replays"};
    EXPECT_EQ(find_replays(folders), (std::vector<std::string>{"replays/new.json", "replays/2024/nested.json",
                                                               "../quillrow-training/replays/training.json",
                                                               "replays/old.json"}));
}

TEST_F(ReplayFiles, MissingFoldersGiveNothing) {
    const fs::path folders[] = {"replays", "../quillrow-training/replays"};
    EXPECT_TRUE(find_replays(folders).empty());
}

TEST_F(ReplayFiles, LinkLoopsAndOddEntriesEndTheSearch) {
    write_aged("replays/a/match.json", 5);
    fs::create_directory_symlink(work_ / "replays", "replays/a/loop");  // back to the top
    fs::create_directory_symlink(work_ / "replays/a", "replays/a/self_again");
    fs::create_symlink(work_ / "nowhere.json", "replays/dangling.json");
    ASSERT_EQ(::mkfifo("replays/pipe.json", 0600), 0);  // opening it would block
    fs::create_directories("replays/folder.json");
    write_file("replays/bad\xff.json", "{}");
    // Searched again through the links, the folders would give 2^32 paths down to the depth
    // limit: the search runs beside the test, which stops it once it counts a file twice.
    const fs::path folders[] = {"replays"};
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> seen{0};
    std::atomic<bool> done{false};
    ReplayList list;
    std::thread search([&] {
        list = find_replays(folders, MAX_LISTED_REPLAYS, {&stop, &seen});
        done = true;
    });
    const bool ended = test::poll_until([&] { return done.load() || seen.load() > 2; });
    stop = true;
    search.join();
    ASSERT_TRUE(ended) << "the search is stuck";
    ASSERT_EQ(list.found, 2u) << "a folder reached again through a link was searched again: each folder once";
    std::sort(list.paths.begin(), list.paths.end());
    EXPECT_EQ(list.paths, (std::vector<std::string>{"replays/a/match.json", "replays/bad\xff.json"}));
}

// A folder tree deeper than the search goes: the files of the folders down to the limit are
// listed, those below it are not, and the search ends.
TEST_F(ReplayFiles, FoldersBelowTheDepthLimitAreNotSearched) {
    const int levels = MAX_REPLAY_FOLDER_DEPTH + 8;
    fs::path folder = "replays";
    std::vector<std::string> want;
    for (int level = 0; level <= levels; ++level) {
        const fs::path file = folder / ("at" + std::to_string(level) + ".json");
        write_file(file, "{}");
        if (level <= MAX_REPLAY_FOLDER_DEPTH) want.push_back(file.string());
        folder /= "d";
    }
    std::vector<std::string> out;
    collect_replay_files("replays", out);
    std::sort(out.begin(), out.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(out, want);
    const fs::path folders[] = {"replays"};
    EXPECT_EQ(find_replays(folders, MAX_LISTED_REPLAYS).found, static_cast<uint64_t>(MAX_REPLAY_FOLDER_DEPTH + 1));
}

// Keeping only the newest files gives the first files of the whole order, whatever the bound:
// ties keep the order they were found in, and files without a time stay last.
TEST_F(ReplayFiles, KeepingTheNewestFewGivesTheStartOfTheWholeOrder) {
    const int ages[] = {50, 10, 30, 10, 70, 20, 10, 60, 40};
    for (size_t i = 0; i < std::size(ages); ++i) write_aged("replays/f" + std::to_string(i) + ".json", ages[i]);
    fs::create_directories("replays/sub");
    write_aged("replays/sub/g.json", 10);
    const fs::path folders[] = {"replays"};
    const std::vector<std::string> all = find_replays(folders);
    ASSERT_EQ(all.size(), 10u);
    for (size_t keep : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{4}, size_t{7}, size_t{10}, size_t{50}}) {
        SCOPED_TRACE(keep);
        const ReplayList list = find_replays(folders, keep);
        EXPECT_EQ(list.found, 10u);
        EXPECT_EQ(list.paths, std::vector<std::string>(all.begin(), all.begin() + std::min(keep, all.size())));
    }
}

// A search asked to stop ends at its next entry with what it had; it counts as it goes.
TEST_F(ReplayFiles, AStoppedSearchEndsAtOnce) {
    for (int i = 0; i < 50; ++i) write_aged("replays/f" + std::to_string(i) + ".json", i);
    const fs::path folders[] = {"replays", "../quillrow-training/replays"};
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> seen{0};
    EXPECT_EQ(find_replays(folders, 10, {&stop, &seen}).found, 50u);
    EXPECT_EQ(seen.load(), 50u);
    stop = true;
    seen = 0;
    const ReplayList stopped = find_replays(folders, 10, {&stop, &seen});
    EXPECT_EQ(stopped.found, 0u);
    EXPECT_TRUE(stopped.paths.empty());
}

TEST(ReplayFileOrder, NewestFirstUnknownTimesLastInTheirOrder) {
    std::vector<ReplayFileTime> files = {
        {"u1", std::nullopt}, {"t10", 10}, {"u2", std::nullopt}, {"t30a", 30}, {"t20", 20}, {"t30b", 30},
    };
    sort_newest_first(files);
    std::vector<std::string> order;
    for (const ReplayFileTime& f : files) order.push_back(f.path);
    EXPECT_EQ(order, (std::vector<std::string>{"t30a", "t30b", "t20", "t10", "u1", "u2"}));
}

TEST(ReplayRowLabel, FileNameOrUnknown) {
    EXPECT_EQ(replay_row_label("replays/2024/replay_20240101_000000.json"), "replay_20240101_000000.json");
    EXPECT_EQ(replay_row_label("replays/bad\xff.json"), "unknown");
}

}  // namespace
}  // namespace quill
