// Turning frame time into whole ticks without letting one frame run forever.
#include "local/catch_up.h"

#include <algorithm>
#include <chrono>

namespace quill {

int64_t monotonic_now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

uint32_t run_owed_ticks(double& accumulator, double rate, const MonotonicClock& now_ns,
                        const std::function<bool()>& run_tick) {
    const int64_t start = now_ns();
    uint32_t ran = 0;
    while (accumulator >= 1.0) {
        accumulator -= 1.0;
        ran += 1;
        if (!run_tick()) break;
        // The budget is checked only while another tick is still owed, so a loop that empties the
        // accumulator never has its fraction clipped; the clock is read once per tick, after the
        // tick has run.
        if (accumulator >= 1.0 && now_ns() - start >= CATCH_UP_BUDGET_NS) {
            // Never capped below one tick. At rate 24, 100 owed ticks drop to 24; at rate 0.5 the
            // cap is 1.0, not 0.5.
            accumulator = std::min(accumulator, std::max(rate * MAX_CARRIED_SECONDS, 1.0));
            break;
        }
    }
    return ran;
}

}  // namespace quill
