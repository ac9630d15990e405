// Every client test runs with HOME in a fresh temporary folder and USERPROFILE unset: screens
// that open the bots folder (the main menu's Singleplayer, Manage Bots, Join Game) must never
// create or fill one in the real home.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace quill {
namespace {

// Names the home a test process made, for the processes it starts.
constexpr const char* OWN_HOME_VAR = "QUILLROW_TEST_HOME";

class IsolatedHome : public ::testing::Environment {
public:
    void SetUp() override {
        // A death test in the threadsafe style runs this binary again, and that run ends inside
        // the test, before any TearDown: it keeps the home its parent made and removes.
        const char* home = ::getenv("HOME");
        const char* parents = ::getenv(OWN_HOME_VAR);
        if (home != nullptr && parents != nullptr && std::string(home) == parents) return;
        std::string pattern = (std::filesystem::temp_directory_path() / "quill_home_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        home_ = pattern;
        ::setenv("HOME", home_.c_str(), 1);
        ::setenv(OWN_HOME_VAR, home_.c_str(), 1);
        ::unsetenv("USERPROFILE");
    }
    void TearDown() override {
        if (home_.empty()) return;
        std::error_code ec;
        std::filesystem::remove_all(home_, ec);
    }

private:
    std::filesystem::path home_;  // empty when the parent's home was kept
};

const ::testing::Environment* const ISOLATED_HOME = ::testing::AddGlobalTestEnvironment(new IsolatedHome);

}  // namespace
}  // namespace quill
