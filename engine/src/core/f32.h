// Single-precision helpers shared by every deterministic rule: the one float-to-integer conversion.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace quill {

// pi / 2, rounded to f32 once, so every rule turns by the same value.
inline constexpr float QUARTER_TURN = 1.5707964f;

// Truncates toward zero and saturates at the target's bounds; NaN becomes 0.
// A plain cast of an out-of-range float is undefined behaviour in C++.
template <typename Int>
constexpr Int sat_cast(float v) {
    static_assert(std::is_integral_v<Int>);
    if (v != v) return Int{0};
    constexpr float lo = static_cast<float>(std::numeric_limits<Int>::min());
    // max() of 32/64-bit types rounds up to a power of two in f32: compare with >=.
    constexpr float hi = static_cast<float>(std::numeric_limits<Int>::max());
    if (v <= lo) return std::numeric_limits<Int>::min();
    if (v >= hi) return std::numeric_limits<Int>::max();
    return static_cast<Int>(v);
}

template <typename Int>
constexpr Int sat_cast(double v) {
    static_assert(std::is_integral_v<Int>);
    if (v != v) return Int{0};
    constexpr double lo = static_cast<double>(std::numeric_limits<Int>::min());
    constexpr double hi = static_cast<double>(std::numeric_limits<Int>::max());
    if (v <= lo) return std::numeric_limits<Int>::min();
    if (v >= hi) return std::numeric_limits<Int>::max();
    return static_cast<Int>(v);
}

}  // namespace quill
