// Recording and forgetting of remembered buildings and stars.
#include "control/fog_memory.h"

#include <algorithm>

#include "control/visibility.h"

namespace quill {

void update_fog_memory(FogMemory& memory, const GameView& view, std::span<const uint8_t> vis, PlayerId viewer) {
    const GameMap& map = view.map();
    for (const Building& b : view.buildings()) {
        // Own buildings are never stored, and visibility is checked at the building's own
        // position.
        if (b.owner == viewer || !point_visible(vis, map, b.pos)) continue;
        memory.buildings[b.id] = RememberedBuilding{b.pos, b.owner, b.kind};
    }
    for (const Star& s : view.stars()) {
        if (!point_visible(vis, map, s.pos)) continue;
        // Writing by id replaces an older entry, so a star seen again gets its position and tier
        // refreshed.
        memory.stars[s.id] = RememberedStar{s.pos, s.tier};
    }
    // Forgetting runs after recording and ignores visibility: an entry is kept only while some
    // entity in the current view has its id, found by a linear scan per entry.
    const auto buildings = view.buildings();
    std::erase_if(memory.buildings, [&](const auto& entry) {
        return std::none_of(buildings.begin(), buildings.end(), [&](const Building& b) { return b.id == entry.first; });
    });
    const auto stars = view.stars();
    std::erase_if(memory.stars, [&](const auto& entry) {
        return std::none_of(stars.begin(), stars.end(), [&](const Star& s) { return s.id == entry.first; });
    });
}

}  // namespace quill
