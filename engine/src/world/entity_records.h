// Units and buildings as plain records: what the grids, the fog and the map's obstacles read.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "core/position.h"
#include "world/entity_kinds.h"

namespace quill {

struct Unit {
    std::optional<Position> move_target;
    std::optional<uint32_t> attack_target;
    std::optional<Position> engage_origin;
    std::optional<Position> patrol_point;
    std::optional<Position> attack_ground;
    uint32_t id = 0;
    int32_t hp = 0;
    Position pos;
    uint32_t cooldown = 0;
    float facing = 0.0f;
    uint32_t attack_flash = 0;
    uint32_t last_damage_tick = 0;
    Position prev_pos;
    bool attack_moving = false;
    UnitStance stance = UnitStance::Attack;
    UnitSpacing spacing = UnitSpacing::Normal;
    UnitType unit_type = UnitType::Square;
    PlayerId owner = 0;
    friend bool operator==(const Unit&, const Unit&) = default;
};

// A fresh unit: no orders, stance Attack, spacing Normal, prev_pos = pos.
Unit make_unit(uint32_t id, UnitType unit_type, PlayerId owner, Position pos, int32_t hp, float facing);

struct Building {
    Position pos;
    std::array<uint32_t, UPGRADE_TYPE_COUNT> levels{};  // in UpgradeType order
    uint32_t id = 0;
    int32_t hp = 0;
    uint32_t spawn_progress = 0;
    uint32_t attack_cooldown = 0;
    PlayerId owner = 0;
    BuildingKind kind = BuildingKind::Squarracks;
    std::optional<UnitType> spawn_type;
    bool spawn_active = false;

    // Ticks between two units produced here; u32 max for a building that never produces.
    uint32_t spawn_interval() const;
    friend bool operator==(const Building&, const Building&) = default;
};

inline constexpr uint32_t NEVER_SPAWNS = 4294967295u;

}  // namespace quill
