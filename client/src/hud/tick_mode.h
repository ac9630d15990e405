// How fast a local match runs from frame to frame; the top bar names the mode.
#pragma once

#include <cstdint>

namespace quill {

// Normal: the main loop caps frames at 60 per second; Debug: one tick per second.
enum class TickMode : uint8_t { Normal = 0, Debug = 1, Uncapped = 2 };

}  // namespace quill
