// Texts of the bet panel and the end box.
#include "spectator/panel_text.h"

#include <gtest/gtest.h>

#include <limits>

namespace quill {
namespace {

// Both 64-bit extremes are included; the minimum has no positive counterpart in int64_t.
TEST(GroupThousands, GroupsFromTheRight) {
    const struct {
        int64_t in;
        const char* want;
    } cases[] = {
        {1234567, "1,234,567"}, {-123456, "-123,456"}, {999, "999"}, {1000, "1,000"}, {0, "0"}, {-5, "-5"},
        {std::numeric_limits<int64_t>::min(), "-9,223,372,036,854,775,808"},
        {std::numeric_limits<int64_t>::max(), "9,223,372,036,854,775,807"},
    };
    for (const auto& c : cases) EXPECT_EQ(group_thousands(c.in), c.want) << c.in;
}

// Numbers from a service keep a bounded width whatever their value.
TEST(ServiceNumbers, OddsAndCreditsKeepABoundedWidth) {
    // 2.25 is exact in binary, so its tie rounds to even ("2.2x"); 1e6 is the first value in
    // exponent form.
    const struct {
        double in;
        const char* want;
    } odds[] = {
        {2.46, "2.5x"}, {2.25, "2.2x"}, {0.0, "0.0x"}, {999999.94, "999999.9x"}, {1e6, "1.0e+06x"},
        {1.79e308, "1.8e+308x"}, {-1.79e308, "-1.8e+308x"}, {std::numeric_limits<double>::infinity(), "--"},
        {std::numeric_limits<double>::quiet_NaN(), "--"},
    };
    for (const auto& c : odds) EXPECT_EQ(odds_text(c.in), c.want) << c.in;
    // The extremes pass 1e15 and take the "%.1e" form, "9.2e+18", with no unit letter.
    const struct {
        int64_t in;
        const char* want;
    } credits[] = {
        {0, "0"}, {-5, "-5"}, {999'999'999, "999999999"}, {-999'999'999, "-999999999"},
        {1'000'000'000, "1.00B"}, {1'234'567'890'123, "1.23T"}, {-2'500'000'000, "-2.50B"},
        {std::numeric_limits<int64_t>::max(), "9.2e+18"}, {std::numeric_limits<int64_t>::min(), "-9.2e+18"},
    };
    for (const auto& c : credits) EXPECT_EQ(credit_text(c.in), c.want) << c.in;
}

// Leading zeros are accepted. One past INT64_MAX fails as out of range, and "+-1" is refused after
// the '+' is stripped.
TEST(ParseStake, SignedDecimalOfAtLeastOne) {
    const struct {
        const char* in;
        std::optional<int64_t> want;
    } cases[] = {
        {"100", 100}, {"1", 1}, {"+7", 7}, {"000012", 12}, {"9223372036854775807", INT64_MAX},
        {"", std::nullopt}, {"0", std::nullopt}, {"-3", std::nullopt}, {"+", std::nullopt}, {"+-1", std::nullopt},
        {"12a", std::nullopt}, {" 12", std::nullopt}, {"9223372036854775808", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_stake(c.in), c.want) << '"' << c.in << '"';
}

// Each case traces payable = trunc((amount + pool) * 0.95), then amount / (amount + staked) of it.
TEST(EstimatePayout, WorkedExampleAndOverflowFreeEdges) {
    const struct {
        int64_t amount, pool, staked, want;
    } cases[] = {
        {100, 1000, 400, 209},   // payable 1045, 100 / 500 of it
        {100, 0, 0, 95},
        {1, 0, 0, 0},            // payable trunc(0.95) = 0
        {INT64_MAX, INT64_MAX, 0, INT64_MAX},  // sums past 64 bits saturate instead of wrapping
        {5, -5, -5, 0},          // amount + staked = 0 and payable 0: NaN gives 0
        {5, 100, -5, INT64_MAX}, // division by zero with something payable saturates
    };
    // The three inputs are streamed on failure so that the case can be told apart.
    for (const auto& c : cases) {
        EXPECT_EQ(estimate_payout(c.amount, c.pool, c.staked), c.want) << c.amount << " " << c.pool << " " << c.staked;
    }
}

}  // namespace
}  // namespace quill
