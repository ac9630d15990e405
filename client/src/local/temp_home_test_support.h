// Test helper: a fresh temporary folder as the working folder and as HOME, USERPROFILE unset,
// all restored when the test ends, so no test reads or writes the real home.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace quill::testing_local {

// Tests derive from this fixture. SetUp points HOME and the working folder at fresh subfolders,
// home and work, of a temporary root, and TearDown puts the old values back before deleting the
// root.
class TempHomeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place, so after the call the string holds the folder it
        // created. A null result fails the test.
        std::string pattern = (std::filesystem::temp_directory_path() / "quill_local_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        // The old working folder and environment are saved before anything changes, so TearDown
        // can restore them.
        old_cwd_ = std::filesystem::current_path();
        old_home_ = env("HOME");
        old_profile_ = env("USERPROFILE");
        home_ = root_ / "home";
        work_ = root_ / "work";
        std::filesystem::create_directories(home_);
        std::filesystem::create_directories(work_);
        ::setenv("HOME", home_.c_str(), 1);
        ::unsetenv("USERPROFILE");
        std::filesystem::current_path(work_);
    }

    void TearDown() override {
        // The working folder is restored first, because it lies inside the root about to be
        // deleted.
        std::filesystem::current_path(old_cwd_);
        restore("HOME", old_home_);
        restore("USERPROFILE", old_profile_);
        // Folders a test made read-only must be writable again to be removed.
        std::error_code ec;
        // The walk takes an error code and skips folders it cannot enter, so an error stops the
        // walk instead of throwing.
        for (auto it = std::filesystem::recursive_directory_iterator(
                 root_, std::filesystem::directory_options::skip_permission_denied, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            // Symbolic links are skipped so chmod cannot follow one to a target outside the root.
            if (!it->is_symlink(ec)) ::chmod(it->path().c_str(), 0700);
        }
        ::chmod(root_.c_str(), 0700);
        // The error code keeps a failed removal from throwing inside TearDown.
        std::filesystem::remove_all(root_, ec);
    }

    static void write_file(const std::filesystem::path& p, const std::string& text) {
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }

    std::filesystem::path root_;
    std::filesystem::path home_;
    std::filesystem::path work_;

private:
    static std::optional<std::string> env(const char* name) {
        const char* v = std::getenv(name);
        // Keeps an unset variable apart from one set to an empty string, so restore can unset it
        // again.
        return v ? std::optional<std::string>(v) : std::nullopt;
    }
    static void restore(const char* name, const std::optional<std::string>& v) {
        if (v) ::setenv(name, v->c_str(), 1);
        else ::unsetenv(name);
    }

    std::filesystem::path old_cwd_;
    std::optional<std::string> old_home_;
    std::optional<std::string> old_profile_;
};

}  // namespace quill::testing_local
