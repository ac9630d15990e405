// The wait before a screen asks a service again after a failure or a refused answer.
#include "ui/retry_backoff.h"

#include <algorithm>
#include <cmath>

#include "ui/ui_rng.h"

namespace quill {

void back_off(RetryBackoff& b) {
    b.failures = std::min<uint32_t>(b.failures + 1, 32);
    const float nominal = std::min(RETRY_MOST_S, RETRY_FIRST_S * std::ldexp(1.0f, static_cast<int>(b.failures) - 1));
    const float draw = static_cast<float>(ui_rand_u32() >> 8) / static_cast<float>(1u << 24);  // [0, 1)
    b.wait_s = nominal * (0.5f + 0.5f * draw);
}

void reset_backoff(RetryBackoff& b) { b = RetryBackoff{}; }

void pass_time(RetryBackoff& b, float seconds) {
    if (seconds > 0.0f) b.wait_s = std::max(0.0f, b.wait_s - seconds);  // false for NaN
}

bool may_retry(const RetryBackoff& b) { return b.wait_s <= 0.0f; }

std::string retry_text(const RetryBackoff& b) {
    const long seconds = std::max(1L, static_cast<long>(std::ceil(b.wait_s)));
    return "retrying in " + std::to_string(seconds) + " s";
}

}  // namespace quill
