/*
 * Checks that remove_tree deletes a tree holding links to a folder, a file and nothing by removing
 * each link itself, so targets outside the tree survive; it also checks that a missing path counts
 * as success.
 */
#include "update/folder_tree.h"

#include <gtest/gtest.h>

#include <string>

#include "update/update_test_support.h"

namespace quill {
namespace {

namespace fs = std::filesystem;
using update_test::TempDir;
using update_test::write_file;

TEST(RemoveTree, RemovesLinksWithoutFollowingThem) {
    TempDir dir;
    write_file(dir / "outside/keep.txt", "kept");
    write_file(dir / "tree/a/b/file.txt", "x");
    fs::create_directories(dir / "tree/a/empty");
    fs::create_directory_symlink(dir / "outside", dir / "tree/a/b/to_folder");
    fs::create_symlink(dir / "outside/keep.txt", dir / "tree/to_file");
    fs::create_symlink(dir / "nowhere", dir / "tree/dangling");
    Status s = remove_tree(dir / "tree");
    ASSERT_TRUE(s) << s.message();
    // symlink_status is used rather than following the path, so a leftover link, dangling or not,
    // would still count as present.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "tree")));
    EXPECT_EQ(read_whole_file(dir / "outside/keep.txt"), "kept");

    // A link given as the tree itself is removed, its target kept; a missing path is success.
    fs::create_directory_symlink(dir / "outside", dir / "link");
    ASSERT_TRUE(remove_tree(dir / "link"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "link")));
    EXPECT_EQ(read_whole_file(dir / "outside/keep.txt"), "kept");
    EXPECT_TRUE(remove_tree(dir / "missing"));
}

}  // namespace
}  // namespace quill
