// Every client test runs with HOME in a fresh temporary folder and USERPROFILE unset: screens
// that open the bots folder (the main menu's Singleplayer, Manage Bots, Join Game) must never
// create or fill one in the real home.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace quill {
namespace {

class IsolatedHome : public ::testing::Environment {
public:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "quill_home_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        home_ = pattern;
        ::setenv("HOME", home_.c_str(), 1);
        ::unsetenv("USERPROFILE");
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(home_, ec);
    }

private:
    std::filesystem::path home_;
};

const ::testing::Environment* const ISOLATED_HOME = ::testing::AddGlobalTestEnvironment(new IsolatedHome);

}  // namespace
}  // namespace quill
