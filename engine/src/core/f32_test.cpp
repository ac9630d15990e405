/*
 * Checks sat_cast on float inputs: truncation toward zero, saturation at the bounds of signed and
 * unsigned targets, and NaN giving zero.
 */
#include "core/f32.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace quill {
namespace {

TEST(SatCast, TruncatesAndSaturates) {
    const float inf = std::numeric_limits<float>::infinity();
    // 2147483520.0f is the largest float below 2^31 and converts exactly, while 2147483648.0f
    // equals INT32_MAX rounded to f32 and takes the >= hi branch.
    const struct { float in; int32_t want; } cases[] = {
        {1.9f, 1}, {-1.9f, -1}, {-0.0f, 0}, {0.999f, 0}, {-19.5f, -19},
        {2147483520.0f, 2147483520}, {2147483648.0f, INT32_MAX}, {3e9f, INT32_MAX},
        {-2147483648.0f, INT32_MIN}, {-3e9f, INT32_MIN},
        {inf, INT32_MAX}, {-inf, INT32_MIN}, {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hexfloat << c.in);
        EXPECT_EQ(sat_cast<int32_t>(c.in), c.want);
    }
}

TEST(SatCast, UnsignedTargetsClampNegativesToZero) {
    // 256.0f meets uint8's hi of 255.0f and saturates, but fits uint32 exactly; -1.0f is at or
    // below lo, so it becomes 0.
    const struct { float in; uint32_t want8; uint32_t want32; } cases[] = {
        {-1.0f, 0, 0}, {255.9f, 255, 255}, {256.0f, 255, 256}, {5e9f, 255, UINT32_MAX},
        {std::numeric_limits<float>::quiet_NaN(), 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.in);
        EXPECT_EQ(sat_cast<uint8_t>(c.in), c.want8);
        EXPECT_EQ(sat_cast<uint32_t>(c.in), c.want32);
    }
}

}  // namespace
}  // namespace quill
