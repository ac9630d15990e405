// The wait before a screen asks a service again after a failure or a refused answer.
//
// Every request a screen repeats on its own goes through one of these, so a service that starts
// failing gets one try from each client every few seconds, not one a frame: 1 s after the first
// failure, doubling up to 30 s, each wait drawn between half and all of that (the interface's
// random generator, so clients that failed together spread out). An honest answer resets it.
// The player's own asking (a click, Escape) never waits for it.
#pragma once

#include <cstdint>
#include <string>

namespace quill {

inline constexpr float RETRY_FIRST_S = 1.0f;
inline constexpr float RETRY_MOST_S = 30.0f;

struct RetryBackoff {
    uint32_t failures = 0;  // in a row
    float wait_s = 0.0f;    // left before the next try may go
};

// One more failure in a row: the next try waits RETRY_FIRST_S x 2^(failures - 1), at most
// RETRY_MOST_S, times a draw in [0.5, 1). Window thread only (the interface's generator).
void back_off(RetryBackoff& b);
// An honest answer, or the player asked: the next try may go at once.
void reset_backoff(RetryBackoff& b);
// Screen time passes (a frame's time; a negative or not-a-number time counts as none).
void pass_time(RetryBackoff& b, float seconds);
// The wait has passed.
bool may_retry(const RetryBackoff& b);
// "retrying in N s", N the whole seconds left rounded up (at least 1).
std::string retry_text(const RetryBackoff& b);

}  // namespace quill
