// The vocabulary of a match: enumerations, entity records, item effects and base statistics.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace quill {

class JsonWriter;
class JsonValue;

// A seat index, 0 to 7. Per-seat arrays have MAX_PLAYERS entries.
using PlayerId = uint8_t;
inline constexpr size_t MAX_PLAYERS = 8;

// A point (or a displacement) in world units.
struct Position {
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(const Position&, const Position&) = default;
};

// Squared distance, the form every range test compares. Swapping a and b flips the signs of
// dx and dy only, so the result has the same bits either way.
constexpr float dist_sq(Position a, Position b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// Every enumeration is stored as its position in the list, first = 0.
enum class UnitType : uint8_t { Square, Circle, Triangle, Catapult };
// The first three are the production buildings; they produce Square, Circle, Triangle.
enum class BuildingKind : uint8_t { Squarracks, Circhery, Triables, Hematite, ArrowTower };
enum class StarTier : uint8_t { Weak, Medium, Strong };
enum class ItemRarity : uint8_t { Common, Uncommon, Rare, Legendary };
// Index into Building::levels.
enum class UpgradeType : uint8_t { SpawnRate, WeaponDamage, Armor, MoveSpeed, MiningRate, HealingAura };
enum class UnitStance : uint8_t { Attack, Defensive };
enum class UnitSpacing : uint8_t { Normal, Tactical };

inline constexpr size_t UNIT_TYPE_COUNT = 4;
inline constexpr size_t BUILDING_KIND_COUNT = 5;
inline constexpr size_t STAR_TIER_COUNT = 3;
inline constexpr size_t ITEM_RARITY_COUNT = 4;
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

// Variant names, which are also the text names ("Square", "ArrowTower", "Weak", "Legendary", ...).
std::string_view unit_type_name(UnitType t);
std::string_view building_kind_name(BuildingKind k);
std::string_view star_tier_name(StarTier t);
std::string_view item_rarity_name(ItemRarity r);
std::string_view upgrade_type_name(UpgradeType u);
std::string_view unit_stance_name(UnitStance s);
std::string_view unit_spacing_name(UnitSpacing s);

// The variant of an item effect, in its fixed order (0 to 14).
enum class ItemKindId : uint8_t {
    ExtraProjectile,
    Ballistics,
    DamageMult,
    SpeedMult,
    Armor,
    SpawnRateMult,
    HpMult,
    CircleRangeMult,
    CircleFireSpeedMult,
    SplashDamage,
    Cleave,
    ResourceRateMult,
    BonusHematite,
    HealthRegen,
    VisionMult,
};
inline constexpr size_t ITEM_KIND_COUNT = 15;

std::string_view item_kind_name(ItemKindId id);
// True for DamageMult, SpeedMult, Armor, SpawnRateMult, HpMult and Cleave.
bool item_has_unit_type(ItemKindId id);
// True for the kinds whose number is an f32 fraction (DamageMult, SpeedMult, ...).
bool item_has_float_value(ItemKindId id);
// True for Armor, BonusHematite and HealthRegen, whose number is an i32 amount.
bool item_has_int_value(ItemKindId id);

// One item effect: the variant, the unit type (meaningful only where the variant carries one)
// and its number, read as value_f or value_i by variant; the unused parts stay zero.
struct ItemKind {
    ItemKindId id = ItemKindId::ExtraProjectile;
    UnitType unit_type = UnitType::Square;
    float value_f = 0.0f;
    int32_t value_i = 0;

    // The item's one-line text, e.g. "+15% Triangle damage".
    std::string description() const;
    friend bool operator==(const ItemKind&, const ItemKind&) = default;
};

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

// A timed text shown on the map; kept while it is younger than 96 ticks.
struct GameEvent {
    std::string text;
    Position pos;
    uint32_t tick = 0;
    PlayerId player = 0;
    friend bool operator==(const GameEvent&, const GameEvent&) = default;
};

// Everything a seat's items have granted. Field order is the JSON key order.
struct PlayerBuffs {
    uint32_t extra_projectiles = 0;
    bool ballistics = false;
    std::array<float, BUFF_SLOTS> damage_mult{1.0f, 1.0f, 1.0f};
    std::array<float, BUFF_SLOTS> speed_mult{1.0f, 1.0f, 1.0f};
    std::array<int32_t, BUFF_SLOTS> armor{0, 0, 0};
    std::array<float, BUFF_SLOTS> spawn_rate_mult{1.0f, 1.0f, 1.0f};
    std::array<float, BUFF_SLOTS> hp_mult{1.0f, 1.0f, 1.0f};
    std::vector<std::string> collected_items;
    float circle_range_mult = 1.0f;
    float circle_fire_speed_mult = 1.0f;
    bool splash_damage = false;
    std::array<bool, BUFF_SLOTS> cleave{false, false, false};
    float resource_rate_mult = 1.0f;
    int32_t health_regen = 0;
    float vision_mult = 1.0f;
    int32_t pending_hematite = 0;

    // Folds one item into the buffs: records "{description} ({rarity})", then adds its number.
    void apply_item(const ItemKind& item, ItemRarity rarity);
    friend bool operator==(const PlayerBuffs&, const PlayerBuffs&) = default;
};

// A seat's upgrade levels per unit type, indexed 0 Square, 1 Circle, 2 Triangle.
struct UpgradeBonuses {
    std::array<uint32_t, BUFF_SLOTS> weapon_damage{};
    std::array<uint32_t, BUFF_SLOTS> armor{};
    std::array<uint32_t, BUFF_SLOTS> move_speed{};

    // Levels of the seat's production buildings; a later building of a kind overwrites an earlier.
    static UpgradeBonuses from_buildings(const std::vector<Building>& buildings, PlayerId player);
    friend bool operator==(const UpgradeBonuses&, const UpgradeBonuses&) = default;
};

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

// A neutral monster; behaviour lives with the stars.
struct Star {
    Position pos;
    Position home;
    uint32_t id = 0;
    int32_t hp = 0;
    int32_t max_hp = 0;
    uint32_t melee_cooldown = 0;
    uint32_t ranged_cooldown = 0;
    uint32_t last_damage_tick = 0;
    float facing = 0.0f;
    uint32_t charge_ticks = 0;
    uint32_t charge_cooldown = 0;
    StarTier tier = StarTier::Weak;
    std::optional<PlayerId> aggro;
    friend bool operator==(const Star&, const Star&) = default;
};

struct Projectile {
    Position pos;
    Position prev_pos;
    Position velocity;  // displacement per tick
    int32_t damage = 0;
    uint32_t ticks_left = 0;
    uint32_t flight_ticks = 0;
    float arc_height = 0.0f;
    float building_mult = 0.0f;
    float splash_radius = 0.0f;
    PlayerId owner = 0;
    std::optional<PlayerId> shooter;  // absent for a star's shot
    bool from_high_ground = false;
    bool splash = false;
    bool ground_impact = false;
    bool shell = false;
    friend bool operator==(const Projectile&, const Projectile&) = default;
};

struct DroppedItem {
    uint32_t id = 0;
    Position pos;
    ItemKind kind;
    ItemRarity rarity = ItemRarity::Common;
    friend bool operator==(const DroppedItem&, const DroppedItem&) = default;
};

// JSON forms. Position: {"x":..,"y":..}, also read from [x, y]. Enumerations: the variant name,
// also read from {"Name": null}. PlayerBuffs: an object with its sixteen fields in declaration
// order, also read from an array of the sixteen values; every field required.
void write_json(JsonWriter& w, const Position& p);
Status read_json(JsonValue v, Position& out);
void write_json(JsonWriter& w, UnitType v);
Status read_json(JsonValue v, UnitType& out);
void write_json(JsonWriter& w, BuildingKind v);
Status read_json(JsonValue v, BuildingKind& out);
void write_json(JsonWriter& w, StarTier v);
Status read_json(JsonValue v, StarTier& out);
void write_json(JsonWriter& w, ItemRarity v);
Status read_json(JsonValue v, ItemRarity& out);
void write_json(JsonWriter& w, UpgradeType v);
Status read_json(JsonValue v, UpgradeType& out);
void write_json(JsonWriter& w, UnitStance v);
Status read_json(JsonValue v, UnitStance& out);
void write_json(JsonWriter& w, UnitSpacing v);
Status read_json(JsonValue v, UnitSpacing& out);
void write_json(JsonWriter& w, const PlayerBuffs& b);
Status read_json(JsonValue v, PlayerBuffs& out);

}  // namespace quill
