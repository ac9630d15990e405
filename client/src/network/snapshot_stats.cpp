// How the snapshot stream from the match server is doing: intervals, missed ticks, sizes.
#include "network/snapshot_stats.h"

#include <algorithm>
#include <limits>

namespace quill {
namespace {

// One server tick is 1/24 s, about 41.7 ms; interpolation_alpha divides elapsed time by it.
constexpr double SERVER_TICK_SECONDS = 1.0 / 24.0;

}  // namespace

SnapshotStats new_snapshot_stats(double now) {
    SnapshotStats s;
    s.last_snapshot_at = now;
    s.last_message_at = now;
    return s;
}

// The interval is measured from last_message_at, which new_snapshot_stats sets to the set-up
// instant, so the first snapshot would measure set-up latency; the received check skips it.
void record_snapshot(SnapshotStats& s, uint64_t tick, uint64_t size_bytes, double now) {
    const float interval_ms = static_cast<float>((now - s.last_message_at) * 1000.0);
    if (s.received > 0) {
        // Dropping the oldest before pushing keeps the ring at no more than SNAPSHOT_INTERVAL_RING
        // entries.
        if (s.intervals_ms.size() >= SNAPSHOT_INTERVAL_RING) s.intervals_ms.pop_front();
        s.intervals_ms.push_back(interval_ms);
    }
    s.last_message_at = now;
    // A last_tick of 0 counts as none yet. A repeated or older tick adds nothing but still becomes
    // last_tick. Example: 10 then 13 adds 2.
    if (s.last_tick != 0 && tick > s.last_tick && tick - s.last_tick > 1) {
        const uint64_t gap = tick - s.last_tick - 1;
        // Capping the addition at the remaining room keeps the sum within uint32 and keeps the
        // cast from truncating a gap wider than 32 bits.
        const uint64_t room = std::numeric_limits<uint32_t>::max() - s.missed_ticks;
        s.missed_ticks += static_cast<uint32_t>(std::min(gap, room));  // a wild jump saturates
    }
    s.last_tick = tick;
    s.received += 1;
    s.last_size = size_bytes;
}

void end_snapshot_drain(SnapshotStats& s, bool any_received, double now) {
    if (any_received) s.last_snapshot_at = now;
}

float ms_since_last_snapshot(const SnapshotStats& s, double now) {
    return static_cast<float>((now - s.last_snapshot_at) * 1000.0);
}

// Only the upper end is capped; a `now` earlier than last_snapshot_at gives a negative value.
float interpolation_alpha(const SnapshotStats& s, double now) {
    return static_cast<float>(std::min(1.0, (now - s.last_snapshot_at) / SERVER_TICK_SECONDS));
}

}  // namespace quill
