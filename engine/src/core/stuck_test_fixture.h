// How long a test waits for something that must happen (a child's line, another thread's value,
// a connection, a server's answer) before it calls it stuck. A passing test never waits it out,
// so the limit is sized for 2 cores with every core busy and the sanitizers on, never for an
// idle machine.
#pragma once

#include <chrono>

namespace quill::test {

inline constexpr std::chrono::seconds STUCK_AFTER{60};
inline constexpr double STUCK_AFTER_S = std::chrono::duration<double>(STUCK_AFTER).count();

}  // namespace quill::test
