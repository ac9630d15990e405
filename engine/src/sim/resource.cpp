// Resource control: counts every seat's units around each node and crowns a unique leader.
#include "sim/resource.h"

#include <array>
#include <cstdint>

namespace quill {

void update_resource_control(std::vector<ResourceNode>& nodes, const std::vector<Unit>& units,
                             const SpatialGrid& unit_grid) {
    for (ResourceNode& node : nodes) {
        // All eight seats are counted, whatever the match's seat count.
        std::array<uint32_t, 8> counts{};
        for (const size_t i : unit_grid.query_radius(node.pos.x, node.pos.y, RESOURCE_CONTROL_RADIUS)) {
            const Unit& u = units[i];
            const float dx = u.pos.x - node.pos.x;
            const float dy = u.pos.y - node.pos.y;
            if (dx * dx + dy * dy <= RESOURCE_CONTROL_RADIUS_SQ && u.owner < counts.size())
                counts[u.owner] += 1;
        }
        PlayerId best = 0;
        uint32_t best_count = 0;
        bool tie = false;
        for (size_t seat = 0; seat < counts.size(); ++seat) {
            if (counts[seat] > best_count) {
                best = static_cast<PlayerId>(seat);
                best_count = counts[seat];
                tie = false;
            } else if (counts[seat] == best_count && counts[seat] > 0) {
                tie = true;
            }
        }
        node.controlled_by = (best_count > 0 && !tie) ? std::optional<PlayerId>(best) : std::nullopt;
    }
}

}  // namespace quill
