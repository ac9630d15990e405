// How the snapshot stream from the match server is doing: intervals, missed ticks, sizes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

namespace quill {

inline constexpr size_t SNAPSHOT_INTERVAL_RING = 30;

// Instants are seconds on the monotonic clock.
struct SnapshotStats {
    double last_snapshot_at = 0.0;   // end of the last drain that received a snapshot
    double last_message_at = 0.0;    // when the last snapshot was received
    std::deque<float> intervals_ms;  // between consecutive snapshots, oldest first, at most 30
    uint32_t missed_ticks = 0;
    uint64_t last_tick = 0;
    uint64_t received = 0;
    uint64_t last_size = 0;  // bytes
};

// Both instants start at the match's set-up.
SnapshotStats new_snapshot_stats(double now);

// One snapshot that decoded and is current. The very first adds no interval; a jump of more
// than one tick past the last one (when that is not 0) adds the ticks in between.
void record_snapshot(SnapshotStats& s, uint64_t tick, uint64_t size_bytes, double now);

// After the snapshot channel's drain: the last-snapshot instant moves when any arrived.
void end_snapshot_drain(SnapshotStats& s, bool any_received, double now);

// Milliseconds since the last-snapshot instant.
float ms_since_last_snapshot(const SnapshotStats& s, double now);

// Fraction of one server tick (1/24 s) since the last-snapshot instant, at most 1.
float interpolation_alpha(const SnapshotStats& s, double now);

}  // namespace quill
