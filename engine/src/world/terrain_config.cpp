// Terrain settings: bounds for settings from outside, JSON writer and strict reader.
#include "world/terrain_config.h"

namespace quill {

std::string check_terrain_config_bounds(const TerrainGenConfig& c) {
    const auto too_many = [](const char* field, uint64_t value, uint64_t max) {
        return "invalid value for `" + std::string(field) + "`: " + std::to_string(value) +
               " is above the limit of " + std::to_string(max);
    };
    if (c.hill_passes > TERRAIN_MAX_PASSES) {
        return too_many("hill_passes", c.hill_passes, TERRAIN_MAX_PASSES);
    }
    if (c.mountain_passes > TERRAIN_MAX_PASSES) {
        return too_many("mountain_passes", c.mountain_passes, TERRAIN_MAX_PASSES);
    }
    if (c.kernel_radius > TERRAIN_MAX_KERNEL_RADIUS ||
        c.kernel_radius < -TERRAIN_MAX_KERNEL_RADIUS) {
        return "invalid value for `kernel_radius`: " + std::to_string(c.kernel_radius) +
               " is outside -" + std::to_string(TERRAIN_MAX_KERNEL_RADIUS) + " to " +
               std::to_string(TERRAIN_MAX_KERNEL_RADIUS);
    }
    if (c.resource_node_count && *c.resource_node_count > TERRAIN_MAX_RESOURCE_NODES) {
        return too_many("resource_node_count", *c.resource_node_count,
                        TERRAIN_MAX_RESOURCE_NODES);
    }
    if (c.star_count_config) {
        if (c.star_count_config->size() > TERRAIN_MAX_STAR_ENTRIES) {
            return "invalid length of `star_count_config`: " +
                   std::to_string(c.star_count_config->size()) +
                   " entries are above the limit of " + std::to_string(TERRAIN_MAX_STAR_ENTRIES);
        }
        uint64_t total = 0;
        for (const auto& entry : c.star_count_config.value()) total += entry.second;
        if (total > TERRAIN_MAX_STARS) {
            return "invalid value for `star_count_config`: " + std::to_string(total) +
                   " stars in all are above the limit of " + std::to_string(TERRAIN_MAX_STARS);
        }
    }
    return {};
}

}  // namespace quill
