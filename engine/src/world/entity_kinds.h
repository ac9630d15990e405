// The kinds of things on a map: unit types, building kinds, star tiers, orders' enumerations and
// their base statistics.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/result.h"

namespace quill {

class JsonWriter;
class JsonValue;

// Every enumeration is stored as its position in the list, first = 0.
enum class UnitType : uint8_t { Square, Circle, Triangle, Catapult };
// The first three are the production buildings; they produce Square, Circle, Triangle.
enum class BuildingKind : uint8_t { Squarracks, Circhery, Triables, Hematite, ArrowTower };
enum class StarTier : uint8_t { Weak, Medium, Strong };
// Index into Building::levels.
enum class UpgradeType : uint8_t { SpawnRate, WeaponDamage, Armor, MoveSpeed, MiningRate, HealingAura };
enum class UnitStance : uint8_t { Attack, Defensive };
enum class UnitSpacing : uint8_t { Normal, Tactical };

inline constexpr size_t UNIT_TYPE_COUNT = 4;
inline constexpr size_t BUILDING_KIND_COUNT = 5;
inline constexpr size_t STAR_TIER_COUNT = 3;
inline constexpr size_t UPGRADE_TYPE_COUNT = 6;
inline constexpr size_t UNIT_STANCE_COUNT = 2;
inline constexpr size_t UNIT_SPACING_COUNT = 2;

// Per-unit-type arrays of PlayerBuffs and UpgradeBonuses have three slots.
inline constexpr size_t BUFF_SLOTS = 3;

// Square 0, Circle 1, Triangle 2; a Catapult shares the Square slot.
constexpr size_t buff_slot(UnitType t) {
    switch (t) {
        case UnitType::Circle: return 1;
        case UnitType::Triangle: return 2;
        case UnitType::Square:
        case UnitType::Catapult: return 0;
    }
    return 0;
}

// Variant names, which are also the text names ("Square", "ArrowTower", "Weak", ...).
std::string_view unit_type_name(UnitType t);
std::string_view building_kind_name(BuildingKind k);
std::string_view star_tier_name(StarTier t);
std::string_view upgrade_type_name(UpgradeType u);
std::string_view unit_stance_name(UnitStance s);
std::string_view unit_spacing_name(UnitSpacing s);

// Base statistics of a unit type, before buffs, upgrades and terrain.
struct UnitStats {
    int32_t max_hp;
    float speed;         // world units per tick
    float mass;          // weights the push between overlapping units
    int32_t damage;      // per hit
    float vision_radius; // world units
};

constexpr UnitStats unit_stats(UnitType t) {
    switch (t) {
        case UnitType::Square: return {100, 1.5f, 100.0f, 15, 160.0f};
        case UnitType::Circle: return {60, 1.875f, 60.0f, 12, 130.0f};
        case UnitType::Triangle: return {100, 3.125f, 150.0f, 15, 200.0f};
        case UnitType::Catapult: return {200, 0.75f, 120.0f, 60, 160.0f};
    }
    return {100, 1.5f, 100.0f, 15, 160.0f};
}

constexpr int32_t building_max_hp(BuildingKind k) { return k == BuildingKind::ArrowTower ? 800 : 1500; }
constexpr float building_vision_radius(BuildingKind k) {
    return k == BuildingKind::ArrowTower ? 200.0f : 140.0f;
}

// Squarracks, Circhery and Triables: the buildings that make units and decide elimination.
constexpr bool is_production_building(BuildingKind k) {
    return k == BuildingKind::Squarracks || k == BuildingKind::Circhery || k == BuildingKind::Triables;
}

// The unit type a building produces on its own (Square, Circle, Triangle); none for the others.
std::optional<UnitType> building_own_unit_type(BuildingKind k);

// JSON forms: the variant name, also read from {"Name": null}.
void write_json(JsonWriter& w, UnitType v);
Status read_json(JsonValue v, UnitType& out);
void write_json(JsonWriter& w, BuildingKind v);
Status read_json(JsonValue v, BuildingKind& out);
void write_json(JsonWriter& w, StarTier v);
Status read_json(JsonValue v, StarTier& out);
void write_json(JsonWriter& w, UpgradeType v);
Status read_json(JsonValue v, UpgradeType& out);
void write_json(JsonWriter& w, UnitStance v);
Status read_json(JsonValue v, UnitStance& out);
void write_json(JsonWriter& w, UnitSpacing v);
Status read_json(JsonValue v, UnitSpacing& out);

}  // namespace quill
