// Units and buildings as plain records: a fresh unit and a building's spawn interval.
#include "world/entity_records.h"

#include "core/f32.h"

namespace quill {

// Sets only the passed fields and copies pos into prev_pos. The hp comes from the caller, not from
// unit_stats.
Unit make_unit(uint32_t id, UnitType unit_type, PlayerId owner, Position pos, int32_t hp, float facing) {
    Unit u;
    u.id = id;
    u.hp = hp;
    u.pos = pos;
    u.facing = facing;
    u.prev_pos = pos;
    u.unit_type = unit_type;
    u.owner = owner;
    return u;
}

uint32_t Building::spawn_interval() const {
    uint32_t base = 0;
    if (spawn_type.has_value()) {
        // A set spawn_type picks the base even on a non-production building: 288 ticks for
        // Catapult, 48 otherwise.
        base = *spawn_type == UnitType::Catapult ? 288u : 48u;
    } else if (is_production_building(kind)) {
        base = 48u;
    } else {
        return NEVER_SPAWNS;
    }
    const float level = static_cast<float>(levels[static_cast<size_t>(UpgradeType::SpawnRate)]);
    // Each SpawnRate level cuts 15%, with the factor floored at 0.3 and the result floored at 30
    // ticks. For example, level 2 gives 0.7 × 48 = 33.6, truncated to 33.
    float factor = 1.0f + -0.15f * level;
    if (factor < 0.3f) factor = 0.3f;
    const uint32_t interval = sat_cast<uint32_t>(factor * static_cast<float>(base));
    return interval < 30u ? 30u : interval;
}

}  // namespace quill
