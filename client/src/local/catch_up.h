// Turning frame time into whole ticks without letting one frame run forever.
#pragma once

#include <cstdint>
#include <functional>

namespace quill {

// Monotonic nanoseconds; the screens pass the steady clock, tests a clock of their own.
using MonotonicClock = std::function<int64_t()>;
int64_t monotonic_now_ns();

// A frame stops running owed ticks once it has spent this long on them, so a match whose ticks
// are slower than real time times the speed still draws and answers its keys.
inline constexpr int64_t CATCH_UP_BUDGET_NS = 50'000'000;
// Ticks left owed by a frame that ran out of time are carried to the next frames, at most this
// many seconds' worth at the current rate: a backlog that outgrows what the machine can run
// would otherwise keep the match racing long after the speed was lowered.
inline constexpr double MAX_CARRIED_SECONDS = 1.0;

// While `accumulator` holds a whole tick: takes it and calls `run_tick`, which answers whether
// stepping may go on (false once the match is over: the loop ends there and the accumulator
// keeps what is left). After each tick, when the frame has spent the budget since the call
// began, the loop ends and at most `rate` x MAX_CARRIED_SECONDS owed ticks stay in the
// accumulator. At least one owed tick always runs. Returns the number of ticks run.
uint32_t run_owed_ticks(double& accumulator, double rate, const MonotonicClock& now_ns,
                        const std::function<bool()>& run_tick);

}  // namespace quill
