/*
 * Checks the reading of version text case by case, both what it accepts and what it refuses, and
 * the newer-than comparison against the built-in version.
 */
#include "update/semver.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

TEST(ParseSemver, ReadsThreeDecimalParts) {
    const struct {
        const char* text;
        std::optional<Semver> want;
    } cases[] = {
        {"v1.2.3", Semver{1, 2, 3}},
        {" 1.2.3 ", Semver{1, 2, 3}},
        {"\t v1.2.3\n", Semver{1, 2, 3}},
        {"vv0.3.0", Semver{0, 3, 0}},
        {"1.2.3.4", Semver{1, 2, 3}},
        {"1.2.3.x", Semver{1, 2, 3}},
        {"+1.2.3", Semver{1, 2, 3}},
        {"1.+2.3", Semver{1, 2, 3}},
        {"0.10.0", Semver{0, 10, 0}},
        {"4294967295.0.007", Semver{4294967295u, 0, 7}},
        {"4294967296.0.0", std::nullopt},
        {"1.2", std::nullopt},
        {"1..3", std::nullopt},
        {"1.2.x", std::nullopt},
        {"1.-2.3", std::nullopt},
        {"1.2.3-beta", std::nullopt},
        {"1.2.+", std::nullopt},
        {"1.2.", std::nullopt},
        {"V1.2.3", std::nullopt},
        {"v 1.2.3", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<Semver> got = parse_semver(c.text);
        // Presence must match before the values are compared, so a wrong none or some stops this
        // case instead of dereferencing an empty want.
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (got) {
            EXPECT_EQ(*got, *c.want);
        }
    }
}

// These expectations hold for a built-in version of 0.2.0: "0.1.99999" is older since minor 1 < 2
// decides before the patch is looked at.
TEST(ParseSemver, NewerComparesEachPartAsANumber) {
    EXPECT_TRUE(is_newer_version("0.10.0"));
    EXPECT_TRUE(is_newer_version("v0.3.0"));
    EXPECT_TRUE(is_newer_version("0.2.1"));
    EXPECT_TRUE(is_newer_version("1.0.0"));
    EXPECT_FALSE(is_newer_version("0.2.0"));
    EXPECT_FALSE(is_newer_version("0.1.9"));
    EXPECT_FALSE(is_newer_version("0.1.99999"));
    EXPECT_FALSE(is_newer_version("garbage"));
}

}  // namespace
}  // namespace quill
