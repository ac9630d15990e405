// The map generator's settings and their JSON form, which replay files carry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "world/entity_kinds.h"

namespace quill {

// Fields in declaration order; that order is also the JSON key order and the array form.
struct TerrainGenConfig {
    uint32_t hill_scatter = 0;         // percent chance a cell is seeded as hill
    uint32_t hill_passes = 0;          // smoothing passes of the hill automaton
    float hill_born_frac = 0.0f;       // kernel fraction that turns an empty cell into hill
    float hill_survive_frac = 0.0f;    // kernel fraction that keeps a hill cell
    uint64_t hill_min_blob = 0;        // smaller 4-connected hill groups are removed
    uint32_t mountain_scatter = 0;
    uint32_t mountain_passes = 0;
    float mountain_born_frac = 0.0f;
    float mountain_survive_frac = 0.0f;
    uint64_t mountain_min_blob = 0;
    int32_t kernel_radius = 0;         // neighbourhood of both automata: (2r + 1)^2 - 1 cells
    std::optional<uint32_t> hill_coverage_pct;
    std::optional<uint32_t> mountain_coverage_pct;
    bool flat_terrain = false;         // no hills, no mountains, no draws for them
    std::optional<uint64_t> resource_node_count;  // absent: 2 * players + 4
    std::optional<std::vector<std::pair<StarTier, uint32_t>>> star_count_config;  // absent: 4/2/1
    bool symmetric_two_player = false;

    bool operator==(const TerrainGenConfig&) const = default;
};

// Bounds on settings read from outside (replay files). Every preset lies far inside them;
// beyond them generation would run for minutes or overflow its neighbourhood size.
inline constexpr uint32_t TERRAIN_MAX_PASSES = 100;
inline constexpr int32_t TERRAIN_MAX_KERNEL_RADIUS = 100;   // also the bound below zero
inline constexpr uint64_t TERRAIN_MAX_RESOURCE_NODES = 1000;
inline constexpr uint64_t TERRAIN_MAX_STAR_ENTRIES = 64;
inline constexpr uint64_t TERRAIN_MAX_STARS = 1000;        // summed over all entries

// One JSON object with the seventeen keys in declaration order; non-finite floats as null;
// the star list as null or [["Weak",4],...].
void write_json(JsonWriter& w, const TerrainGenConfig& config);
// Strict reader: an object (any key order, unknown keys skipped, a repeated key an error, the
// first missing required field named) or an array of exactly the seventeen values. Also
// rejects settings outside the bounds above, so what it returns is safe to generate from.
Status read_json(JsonValue v, TerrainGenConfig& out);

// The compact text of write_json.
std::string write_terrain_config_json(const TerrainGenConfig& config);
// parse_json then read_json: the whole record or the error, with its position in the text.
Result<TerrainGenConfig> parse_terrain_config(std::string_view json);

// Empty when the settings are within the bounds above, else the reason they are not.
std::string check_terrain_config_bounds(const TerrainGenConfig& config);

}  // namespace quill
