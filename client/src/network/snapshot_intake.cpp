// One message of the snapshot channel taken in: decoded, checked against the last one applied,
// counted, buffered for interpolation and applied to the mirror.
#include "network/snapshot_intake.h"

#include <utility>

namespace quill {

bool take_snapshot(Mirror& mirror, SnapshotBuffer& buffer, SnapshotStats& stats, std::span<const uint8_t> bytes,
                   double now, const LineLog& log) {
    Decoded<GameStateMessage> d = decode_game_state_message(bytes);
    auto* msg = std::get_if<GameStateMessage>(&d);
    if (msg == nullptr || !snapshot_is_current(mirror, msg->tick)) return false;
    record_snapshot(stats, msg->tick, bytes.size(), now);
    buffer.push(*msg);
    apply_snapshot(mirror, std::move(*msg), log);
    return true;
}

}  // namespace quill
