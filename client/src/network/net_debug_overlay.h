// The F3 statistics overlay of a network match: how the snapshot stream is doing.
#pragma once

#include <cstdint>
#include <deque>

#include "platform/ui.h"

namespace quill {

// Panel at (4, 26): seven rows of figures, then one bar per interval (oldest first) with the
// mean and the jitter (population standard deviation) when the ring holds any.
void draw_net_debug_overlay(Ui& ui, const std::deque<float>& intervals_ms, uint32_t missed_ticks, uint64_t received,
                            uint64_t last_size, uint64_t last_tick, int32_t fps, float ms_since_last);

// The window's frames per second as the overlay shows it: 1 / frame time, truncated.
int32_t frames_per_second(float frame_time);

}  // namespace quill
