// Writing a whole file through a temporary one.
#include "io/file_write.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "io/temp_dir_test_fixture.h"
#include "io/whole_file_test_support.h"

namespace quill {
namespace {

namespace fs = std::filesystem;

// Sorted, so comparisons do not depend on the order the directory lists its entries.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(WriteFileWhole, ReplacesTheFileThroughItsTemporaryOne) {
    const TempDir dir;
    const std::string path = (dir / "a.json").string();
    write_whole_file(path, "old");
    ASSERT_TRUE(write_file_whole(path, "new text").ok());
    EXPECT_EQ(read_whole_file(path), "new text");
    // Only a.json is left: the temporary file was renamed into place, not left beside it.
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"a.json"});
}

// Each way a write can fail says the system's reason and leaves the temporary file gone, and
// the file it was to replace as it was.
TEST(WriteFileWhole, FailuresSayTheSystemsReasonAndLeaveNoTemporaryFile) {
    // Each case sets up one way to fail before the write runs. In said, DIR marks where the case's
    // own folder path is put.
    const struct {
        const char* name;
        // Builds the obstacle inside the fresh folder it is given.
        void (*make)(const fs::path& dir);
        const char* said;
        bool folder_left;  // a folder in the temporary file's place is not ours to remove
    } cases[] = {
        {"the disk is full", [](const fs::path& d) { fs::create_symlink("/dev/full", d / "a.json.tmp"); },
         "cannot write DIR/a.json.tmp: No space left on device", false},
        {"the temporary name is a folder", [](const fs::path& d) { fs::create_directory(d / "a.json.tmp"); },
         "cannot write DIR/a.json.tmp: Is a directory", true},
        {"the name is a folder with something in it",
         [](const fs::path& d) { fs::create_directories(d / "a.json" / "inside"); },
         "cannot replace DIR/a.json: Is a directory", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        // A fresh folder per case, so one case's leftovers cannot change the next.
        c.make(dir.path());
        // The names before the write decide below whether a.json existed and so must still exist
        // afterwards.
        const std::vector<std::string> before = names_in(dir.path());
        const Status s = write_file_whole((dir / "a.json").string(), "text");
        ASSERT_FALSE(s.ok());
        std::string said = c.said;
        // Puts the real folder path where DIR stands, since the error texts name full paths.
        said.replace(said.find("DIR"), 3, dir.path().string());
        EXPECT_EQ(s.message(), said);
        std::vector<std::string> left = names_in(dir.path());
        // Exactly one a.json.tmp is left in the folder case, because give_up's unlink cannot
        // remove a directory; in every other case none is left.
        EXPECT_EQ(std::count(left.begin(), left.end(), "a.json.tmp"), c.folder_left ? 1 : 0) << "the temporary file was left";
        // Only the third case has a.json beforehand, as a folder with something in it. The failed
        // rename must leave it in place.
        if (std::count(before.begin(), before.end(), "a.json") > 0) {
            EXPECT_TRUE(fs::exists(dir / "a.json"));
        }
    }
}

TEST(WriteFileWhole, ACancelledWriteStopsAndRemovesItsTemporaryFile) {
    const TempDir dir;
    const std::string path = (dir / "a.json").string();
    // cancel starts true, so the look before the first piece stops the write before any byte is
    // written. open has already created the temporary file, so give_up must remove it.
    std::atomic<bool> cancel{true};
    const Status s = write_file_whole(path, std::string(100, 'x'), &cancel, "saving was cancelled", 10);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.message(), "saving was cancelled");
    // An empty folder: neither a.json nor a.json.tmp remains.
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace quill
