// One message of the snapshot channel taken in: decoded, checked against the last one applied,
// counted, buffered for interpolation and applied to the mirror.
#pragma once

#include <cstdint>
#include <span>

#include "network/server_messages.h"
#include "network/snapshot_buffer.h"
#include "network/snapshot_stats.h"

namespace quill {

// False when it was dropped: undecodable, or older than the last snapshot applied (checked
// before the statistics, the buffer and the mirror see it, as an older delta would revive units).
// Entities past the mirror's limit leave one line in `log`.
bool take_snapshot(Mirror& mirror, SnapshotBuffer& buffer, SnapshotStats& stats, std::span<const uint8_t> bytes,
                   double now, const LineLog& log);

}  // namespace quill
