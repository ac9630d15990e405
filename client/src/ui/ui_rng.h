// The interface's process-wide random generator (never the match's): lobby seeds and such.
#pragma once

#include <chrono>
#include <cstdint>

namespace quill {

// Nanoseconds since the Unix epoch in wrapping u64 (seconds x 10^9 + the rest);
// 12345 for a clock that reads earlier than the epoch.
uint64_t ui_seed_from_clock(std::chrono::system_clock::time_point now);

// Seeded once by the main loop at start-up; window thread only.
void seed_ui_rng(uint64_t seed);
uint32_t ui_rand_u32();

}  // namespace quill
