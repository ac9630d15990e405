// How an accepted spectator frame becomes a match-protocol snapshot for the remote view.
#pragma once

#include "io/net.h"
#include "io/spectator_frame.h"

namespace quill {

// A full snapshot (delta false) of the frame's world: entities, events, stars, nodes, items and
// buffs moved over unchanged; `all_resources` the hematite of every resources entry in order,
// `resources` the first of them (0 when there is none); no removed ids and no fog bits.
// The spectator-only fields (map seed, seat count, phase, betting, metadata, bankrolls) are
// dropped: callers take what they need out of the frame first.
GameStateMessage frame_to_gsm(SpectatorFrame frame);

}  // namespace quill
