// Texts of the bet panel and the end box: credit amounts, the amount box and the payout estimate.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/text.h"
#include "ui/fit_text.h"

namespace quill {

// Digits the bet panel's amount box takes: up to 999,999,999 chips.
inline constexpr size_t AMOUNT_MAX_DIGITS = 9;

// Digits grouped in threes from the right with ",", "-" first when negative: "1,234,567".
std::string group_thousands(int64_t value);

// The amount box's text as a stake: a signed decimal integer (optional "+" or "-") of at least
// 1 that fits 64 bits; anything else is none.
std::optional<int64_t> parse_stake(std::string_view text);

// The amount box's text as chips to stake: parse_stake of a text of at most AMOUNT_MAX_DIGITS
// digits (a leading "+" allowed); anything else is none, so what goes out is what was typed.
std::optional<int64_t> amount_box_stake(std::string_view text);

// Why the amount box's text is no stake, in a few words ("whole chips only", "at most 9 digits",
// "at least 1 chip"); empty for a stake and for an empty box.
std::string amount_box_problem(std::string_view text);

// What a bet would pay if its seat wins: payable = trunc((amount + pool) * 0.95), then
// trunc(amount / (amount + staked) * payable). Sums are taken wide, so no service value
// overflows; results beyond 64 bits saturate and a NaN gives 0.
int64_t estimate_payout(int64_t amount, int64_t total_pool, int64_t seat_staked);

// names[seat], or "P{seat + 1}" past the list.
std::string seat_label(std::span<const std::string> names, size_t seat);

// "{:.1f}x" of implied odds, rounded half to even from the exact value; from 1,000,000 on (either
// sign) "{:.1e}x", and "--" for what is not a finite number: at most 10 characters, so a service's
// number stays within its row.
std::string odds_text(double odds);

// A credit amount from a service, at most 9 characters: the decimal number below a billion
// either way, else "{:.2f}B" (billions), "{:.2f}T" (trillions) or "{:.1e}".
std::string credit_text(int64_t value);

// Saturating conversion of a 64-bit float to a 64-bit integer, truncated toward zero; NaN is 0.
int64_t saturate_to_i64(double v);

}  // namespace quill
