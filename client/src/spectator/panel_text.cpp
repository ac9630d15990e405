// Texts of the bet panel and the end box: credit amounts, the amount box and the payout estimate.
#include "spectator/panel_text.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "core/strprintf.h"
#include "ui/digit_field.h"

namespace quill {

// For 1234567 the digits number 7, and a comma goes before i = 1 and i = 4, where (7 - i) % 3 ==
// 0: "1,234,567".
std::string group_thousands(int64_t value) {
    // The magnitude in unsigned form, so the most negative value has one too.
    const uint64_t magnitude = value < 0 ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    const std::string digits = std::to_string(magnitude);
    std::string out = value < 0 ? "-" : "";
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// from_chars takes a leading '-' but not '+', so one '+' is stripped here, and a second sign after
// it is refused.
std::optional<int64_t> parse_stake(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '-' || text.front() == '+')) return std::nullopt;
    }
    int64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The end check refuses trailing text such as "12a". " 12" fails because from_chars skips no
    // spaces, and a value past INT64_MAX fails as out of range.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    if (v < 1) return std::nullopt;
    return v;
}

std::optional<int64_t> amount_box_stake(std::string_view text) {
    // The digit check runs on the text without its '+'; parse_stake then reads the text as typed.
    const std::string_view digits = text.starts_with('+') ? text.substr(1) : text;
    if (digits.empty() || !whole_chips_problem(digits, AMOUNT_MAX_DIGITS).empty()) return std::nullopt;
    return parse_stake(text);
}

std::string amount_box_problem(std::string_view text) {
    // An empty box shows no problem, the same as a valid stake.
    if (text.empty() || amount_box_stake(text)) return "";
    const std::string_view digits = text.starts_with('+') ? text.substr(1) : text;
    std::string problem = whole_chips_problem(digits, AMOUNT_MAX_DIGITS);
    // Digits that pass the chips check but give no stake must be below 1, as "0" is.
    return problem.empty() ? "at least 1 chip" : problem;
}

std::string seat_label(std::span<const std::string> names, size_t seat) {
    return seat < names.size() ? names[seat] : "P" + std::to_string(seat + 1);
}

std::string odds_text(double odds) {
    if (!std::isfinite(odds)) return "--";
    // Below a million the value shows with one decimal: 999999.94 gives "999999.9x".
    if (std::fabs(odds) < 1e6) return strprintf("%.1fx", odds);
    return strprintf("%.1ex", odds);
}

std::string credit_text(int64_t value) {
    const double v = static_cast<double>(value);
    const double magnitude = std::fabs(v);
    // For example, 1234567890123 is under 1e15, so it shows as "1.23T".
    if (magnitude < 1e9) return std::to_string(value);
    if (magnitude < 1e12) return strprintf("%.2fB", v / 1e9);
    if (magnitude < 1e15) return strprintf("%.2fT", v / 1e12);
    return strprintf("%.1e", v);
}

int64_t saturate_to_i64(double v) {
    // NaN fails every comparison below, so it must be caught before the cast.
    if (std::isnan(v)) return 0;
    // 2^63 is exact in a double; everything at or above it saturates.
    constexpr double LIMIT = 9223372036854775808.0;
    // -LIMIT is exactly INT64_MIN, so that bound returns the same value the cast would. Values
    // strictly inside are cast with truncation toward zero.
    if (v >= LIMIT) return std::numeric_limits<int64_t>::max();
    if (v <= -LIMIT) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(v);
}

int64_t estimate_payout(int64_t amount, int64_t total_pool, int64_t seat_staked) {
    // The sum is taken in 128 bits, so INT64_MAX + INT64_MAX does not wrap before it becomes a
    // double.
    const auto wide = [](int64_t a, int64_t b) {
        return static_cast<double>(static_cast<__int128>(a) + static_cast<__int128>(b));
    };
    // For amount 100, pool 1000 and staked 400: payable = trunc(1100 * 0.95) = 1045, and the
    // result is 100 / 500 * 1045 = 209.
    const int64_t payable = saturate_to_i64(wide(amount, total_pool) * 0.95);
    // When amount + staked is 0 the quotient is infinite: times a nonzero payable it saturates,
    // and times 0 it is NaN, which gives 0.
    return saturate_to_i64(static_cast<double>(amount) / wide(amount, seat_staked) * static_cast<double>(payable));
}

}  // namespace quill
