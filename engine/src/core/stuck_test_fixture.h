// How long a test waits for something that must happen (a child's line, another thread's value,
// a connection, a server's answer) before it calls it stuck. A passing test never waits it out,
// so the limit is sized for 2 cores with every core busy and the sanitizers on, never for an
// idle machine.
#pragma once

#include <chrono>
#include <thread>

namespace quill::test {

inline constexpr std::chrono::seconds STUCK_AFTER{60};
inline constexpr double STUCK_AFTER_S = std::chrono::duration<double>(STUCK_AFTER).count();

// Looks at `done` every millisecond until it holds or `limit` passes; false on the limit. Never
// a spin: on two cores a spinning test takes a core from the very thread or server it waits for.
template <typename Done>
bool poll_until(Done&& done, std::chrono::steady_clock::duration limit = STUCK_AFTER) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace quill::test
