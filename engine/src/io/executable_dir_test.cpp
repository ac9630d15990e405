// The running executable's folder, found from inside the test binary.
#include "io/executable_dir.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

namespace fs = std::filesystem;

TEST(ExecutableDir, IsThisTestsFolder) {
    const std::optional<fs::path> dir = executable_dir();
    ASSERT_TRUE(dir.has_value());
    EXPECT_TRUE(fs::exists(*dir / "engine_tests"));
}

}  // namespace
}  // namespace quill
