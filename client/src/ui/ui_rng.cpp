// The interface's process-wide random generator (never the match's): lobby seeds and such.
#include "ui/ui_rng.h"

namespace quill {
namespace {

// PCG32 (XSH RR): small, fast and good enough for interface choices.
struct Pcg32 {
    uint64_t state = 0x853c49e6748fea9bULL;
    uint64_t inc = 0xda3e39cb94b95bdbULL;
};

Pcg32 UI_RNG;

}  // namespace

uint64_t ui_seed_from_clock(std::chrono::system_clock::time_point now) {
    const auto since = now.time_since_epoch();
    if (since < std::chrono::system_clock::duration::zero()) return 12345;
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs);
    return static_cast<uint64_t>(secs.count()) * 1'000'000'000ULL + static_cast<uint64_t>(nanos.count());
}

void seed_ui_rng(uint64_t seed) {
    UI_RNG.state = 0;
    UI_RNG.inc = (seed << 1) | 1u;
    ui_rand_u32();
    UI_RNG.state += seed;
    ui_rand_u32();
}

uint32_t ui_rand_u32() {
    const uint64_t old = UI_RNG.state;
    UI_RNG.state = old * 6364136223846793005ULL + UI_RNG.inc;
    const auto xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
    const auto rot = static_cast<uint32_t>(old >> 59u);
    return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
}

}  // namespace quill
