// Per-tick damage accumulators and firing lists shared by the Projectiles and Combat phases.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/entity.h"

namespace quill {

// One cleave swing: the striker's index in the unit list and the unit direction to its target.
struct CleaveSwing {
    size_t unit_index = 0;
    float dir_x = 0.0f;
    float dir_y = 0.0f;
};

// What a melee striker hits this tick: a unit, building or star by its list index, or nothing.
enum class MeleeTargetKind : uint8_t { None, Unit, Building, Star };
struct MeleeTarget {
    MeleeTargetKind kind = MeleeTargetKind::None;
    size_t index = 0;
};

// A Circle ready to fire this tick.
struct CircleShot {
    size_t unit_index = 0;
    Position pos{};
    uint32_t base_damage = 12;
    PlayerId owner = 0;
    std::optional<uint32_t> attack_target;
};

// A Catapult ready to fire this tick.
struct CatapultShot {
    std::optional<uint32_t> attack_target;
    size_t unit_index = 0;
    Position pos{};
    uint32_t base_damage = 60;
    PlayerId owner = 0;
    std::optional<Position> attack_ground;
};

// An ArrowTower ready to fire this tick.
struct TowerShot {
    size_t building_index = 0;
    PlayerId owner = 0;
    Position pos{};
};

// Per-entity arrays are indexed by position in the unit, building and star lists and are valid
// only between prepare() and the end of the phase that called it. Every list keeps its storage
// from tick to tick, so after warm-up a tick allocates nothing here.
struct CombatScratch {
    std::vector<int32_t> unit_damage;
    std::vector<int32_t> building_damage;
    std::vector<int32_t> star_damage;
    std::vector<std::optional<PlayerId>> star_last_attacker;
    std::vector<uint8_t> melee_struck;  // 0 or 1 per unit; bytes rather than bits for plain access
    std::vector<MeleeTarget> melee_targets;  // per unit: what it strikes in melee this tick
    std::vector<CleaveSwing> cleave_swings;
    std::vector<CircleShot> circle_shots;
    std::vector<CatapultShot> catapult_shots;
    std::vector<TowerShot> tower_shots;
    bool any_focus_target = false;
    // Per cell of the combat units grid: bit s set when a unit of seat s is filed there.
    // Lets the firing searches step over cells that hold only the shooter's own units.
    std::vector<uint8_t> cell_seats;

    // Sizes the per-entity arrays to the current list lengths, all zero, false or absent,
    // and empties the shot and swing lists.
    void prepare(size_t unit_count, size_t building_count, size_t star_count);
};

}  // namespace quill
