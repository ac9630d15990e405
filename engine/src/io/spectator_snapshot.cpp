// How an accepted spectator frame becomes a match-protocol snapshot for the remote view.
#include "io/spectator_snapshot.h"

#include <utility>

namespace quill {

GameStateMessage frame_to_gsm(SpectatorFrame frame) {
    GameStateMessage m;
    m.tick = frame.tick;
    m.delta = false;
    m.entities = std::move(frame.entities);
    m.resources = frame.resources.empty() ? 0 : frame.resources.front().hematite;
    m.all_resources.reserve(frame.resources.size());
    for (const PlayerResources& r : frame.resources) m.all_resources.push_back(r.hematite);
    m.events = std::move(frame.events);
    m.stars = std::move(frame.stars);
    m.resource_nodes = std::move(frame.resource_nodes);
    m.dropped_items = std::move(frame.dropped_items);
    m.player_buffs = std::move(frame.player_buffs);
    return m;
}

}  // namespace quill
