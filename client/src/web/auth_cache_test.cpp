/*
 * Tests the auth cache's file round trip in a fresh temporary folder. Writing gives compact JSON
 * with keys in ascending order and owner-only permissions, and it replaces a symbolic link at the
 * path instead of writing into its target. Reading turns every unusable file into no cache:
 * missing, malformed, mistyped, oversized, a folder or a named pipe. Of the ways a token can be
 * absent, only an explicit null is read back as no token.
 */
#include "web/auth_cache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "io/temp_dir_test_fixture.h"
#include "io/whole_file_test_support.h"

namespace quill {
namespace {

namespace fs = std::filesystem;

TEST(AuthCache, WrittenCompactSortedPrivateAndReadBack) {
    TempDir dir;
    const fs::path file = dir.path() / AUTH_CACHE_FILE;
    const mode_t old_mask = ::umask(0);  // even a permissive umask gives a private file
    // umask is process-wide, so it is restored right after the single write it is meant to affect.
    const Status s = write_auth_cache(file, AuthCache{"u1", "Ann \"A\"", "tok"});
    ::umask(old_mask);
    ASSERT_TRUE(s.ok()) << s.message();
    // The keys come out sorted (displayName, token, userId) with no spaces, and the quotes inside
    // the display name are escaped.
    EXPECT_EQ(read_whole_file(file), R"({"displayName":"Ann \"A\"","token":"tok","userId":"u1"})");
    struct stat st{};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // Only the permission bits are compared: read and write for the owner, nothing for group or
    // others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // This writes over the existing file, and a missing token is written as an explicit null
    // rather than left out.
    ASSERT_TRUE(write_auth_cache(file, AuthCache{"u2", "Bo", std::nullopt}).ok());
    EXPECT_EQ(read_whole_file(file), R"({"displayName":"Bo","token":null,"userId":"u2"})");
    const std::optional<AuthCache> back = read_auth_cache(file);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->user_id, "u2");
    EXPECT_EQ(back->display_name, "Bo");
    EXPECT_EQ(back->token, std::nullopt);
    // Nothing but the cache is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// The cache path is made a link to another file, and that file must keep its text.
TEST(AuthCache, ReplacesALinkInsteadOfWritingThroughIt) {
    TempDir dir;
    const fs::path target = dir.path() / "elsewhere.txt";
    write_whole_file(target, "keep me");
    const fs::path file = dir.path() / AUTH_CACHE_FILE;
    fs::create_symlink(target, file);
    ASSERT_TRUE(write_auth_cache(file, AuthCache{"u1", "Ann", "tok"}).ok());
    EXPECT_EQ(read_whole_file(target), "keep me");
    EXPECT_FALSE(fs::is_symlink(file));
}

TEST(AuthCache, UnusableFilesReadAsNoCache) {
    TempDir dir;
    const fs::path file = dir.path() / AUTH_CACHE_FILE;
    EXPECT_FALSE(read_auth_cache(file).has_value());  // missing
    // Each entry fails one way: empty, not JSON, missing or mistyped fields, an array instead of
    // an object, bytes that are not UTF-8, text after the object, or a token holding control
    // characters.
    const char* garbage[] = {
        "", "not json", R"({"userId":"u1"})", R"({"userId":"u1","displayName":5})",
        R"({"userId":null,"displayName":"A"})", R"(["u1","A",null])", "\xff\xfe",
        R"({"userId":"u1","displayName":"A","token":"t"} trailing)",
        R"({"userId":"u1","displayName":"A","token":"t\r\nX-Injected: yes"})",
        R"({"userId":"u1","displayName":"A","token":"t\u0000"})",
        R"({"userId":"u1","displayName":"A","token":"t\u007f"})",
    };
    for (const char* text : garbage) {
        SCOPED_TRACE(text);
        write_whole_file(file, text);
        EXPECT_FALSE(read_auth_cache(file).has_value());
    }
    // Leading spaces are valid JSON whitespace, so only the file's size can make this otherwise
    // good object count as missing.
    write_whole_file(file, std::string(MAX_AUTH_CACHE_BYTES + 1, ' ') + R"({"userId":"u","displayName":"A","token":null})");
    EXPECT_FALSE(read_auth_cache(file).has_value());
    fs::remove(file);
    fs::create_directory(file);
    EXPECT_FALSE(read_auth_cache(file).has_value());
    fs::remove(file);
    // A plain blocking open of a named pipe for reading waits for a writer.
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    EXPECT_FALSE(read_auth_cache(file).has_value());  // returns at once, no writer needed
}

// Only a null token signs in without one; a token given twice, of another kind or left out makes
// the cache count as missing, like any other setting given twice, and the form is shown.
TEST(AuthCache, OnlyANullTokenIsNoToken) {
    TempDir dir;
    const fs::path file = dir.path() / AUTH_CACHE_FILE;
    // `used` is true for the single form that must give a cache, which is the one with a lone null
    // token.
    const struct { const char* text; bool used; } cases[] = {
        {R"({"userId":"u1","displayName":"A","token":null})", true},
        {R"({"userId":"u1","displayName":"A","token":17})", false},
        {R"({"userId":"u1","displayName":"A","token":true})", false},
        {R"({"userId":"u1","displayName":"A","token":{}})", false},
        {R"({"userId":"u1","displayName":"A"})", false},
        {R"({"userId":"u1","displayName":"A","token":null,"token":null})", false},
        {R"({"userId":"u1","displayName":"A","token":"t","token":"t"})", false},
        {R"({"userId":"u1","displayName":"A","token":"t","token":null})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        write_whole_file(file, c.text);
        const std::optional<AuthCache> got = read_auth_cache(file);
        // ASSERT ends the test at the first case whose result differs, and the trace names its
        // text.
        ASSERT_EQ(got.has_value(), c.used);
        if (c.used) {
            EXPECT_EQ(got->token, std::nullopt);
        }
    }
}

}  // namespace
}  // namespace quill
