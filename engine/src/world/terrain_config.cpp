// Terrain settings: bounds for settings from outside, JSON writer and strict reader.
#include "world/terrain_config.h"

namespace quill {

namespace {

// Field order is the JSON key order and the array form's order.
constexpr auto TERRAIN_CONFIG_FIELDS = [](auto& f, auto& c) {
    // Both write_json_record and read_json_record take this one list, so a field added here is
    // written and read alike. The two optional members later tested for presence in
    // check_terrain_config_bounds, resource_node_count and star_count_config, both go through
    // optional_field.
    f.field("hill_scatter", c.hill_scatter)
        .field("hill_passes", c.hill_passes)
        .field("hill_born_frac", c.hill_born_frac)
        .field("hill_survive_frac", c.hill_survive_frac)
        .field("hill_min_blob", c.hill_min_blob)
        .field("mountain_scatter", c.mountain_scatter)
        .field("mountain_passes", c.mountain_passes)
        .field("mountain_born_frac", c.mountain_born_frac)
        .field("mountain_survive_frac", c.mountain_survive_frac)
        .field("mountain_min_blob", c.mountain_min_blob)
        .field("kernel_radius", c.kernel_radius)
        .optional_field("hill_coverage_pct", c.hill_coverage_pct)
        .optional_field("mountain_coverage_pct", c.mountain_coverage_pct)
        .field("flat_terrain", c.flat_terrain)
        .optional_field("resource_node_count", c.resource_node_count)
        .optional_field("star_count_config", c.star_count_config)
        .field("symmetric_two_player", c.symmetric_two_player);
};

}  // namespace

void write_json(JsonWriter& w, const TerrainGenConfig& c) { write_json_record(w, c, TERRAIN_CONFIG_FIELDS); }

// The config is read into a local and checked before anything is assigned. out is therefore left
// unchanged when reading fails or any bound is exceeded.
Status read_json(JsonValue v, TerrainGenConfig& out) {
    TerrainGenConfig c;
    if (Status s = read_json_record(v, "struct TerrainGenConfig", c, TERRAIN_CONFIG_FIELDS); !s) return s;
    // A bounds failure is reported against the whole value v rather than against the offending
    // field.
    if (std::string bad = check_terrain_config_bounds(c); !bad.empty()) return json_error(v, bad);
    out = std::move(c);
    return {};
}

std::string write_terrain_config_json(const TerrainGenConfig& config) { return to_json(config); }

Result<TerrainGenConfig> parse_terrain_config(std::string_view json) {
    return parse_json_as<TerrainGenConfig>(json);
}

// Returns an empty string when every bound holds. Otherwise it returns the message for the first
// failing check, in the order hill_passes, mountain_passes, kernel_radius, resource_node_count,
// star_count_config.
std::string check_terrain_config_bounds(const TerrainGenConfig& c) {
    // Values are widened to uint64_t so one message builder serves every count, as in "invalid
    // value for `hill_passes`: 9 is above the limit of 8" if the limit were 8.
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
    // kernel_radius may be negative, so it must lie within a symmetric range around zero.
    if (c.kernel_radius > TERRAIN_MAX_KERNEL_RADIUS ||
        c.kernel_radius < -TERRAIN_MAX_KERNEL_RADIUS) {
        return "invalid value for `kernel_radius`: " + std::to_string(c.kernel_radius) +
               " is outside -" + std::to_string(TERRAIN_MAX_KERNEL_RADIUS) + " to " +
               std::to_string(TERRAIN_MAX_KERNEL_RADIUS);
    }
    // An absent count passes, and only a present one is compared with the limit.
    if (c.resource_node_count && *c.resource_node_count > TERRAIN_MAX_RESOURCE_NODES) {
        return too_many("resource_node_count", *c.resource_node_count,
                        TERRAIN_MAX_RESOURCE_NODES);
    }
    if (c.star_count_config) {
        // The entry count is checked before the sum, so the loop below walks at most
        // TERRAIN_MAX_STAR_ENTRIES entries.
        if (c.star_count_config->size() > TERRAIN_MAX_STAR_ENTRIES) {
            return "invalid length of `star_count_config`: more than " +
                   std::to_string(TERRAIN_MAX_STAR_ENTRIES) + " entries";
        }
        // The total is the sum of each entry's second member, and only that total is held to
        // TERRAIN_MAX_STARS.
        uint64_t total = 0;
        for (const auto& entry : *c.star_count_config) total += entry.second;
        if (total > TERRAIN_MAX_STARS) {
            return too_many("star_count_config", total, TERRAIN_MAX_STARS) + " stars in all";
        }
    }
    return {};
}

}  // namespace quill
