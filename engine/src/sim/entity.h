// The vocabulary of a match: items and their effects, stars, projectiles, events; with the
// positions, unit and building records and kinds it includes from core and world.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/position.h"
#include "core/result.h"
#include "world/entity_kinds.h"
#include "world/entity_records.h"

namespace quill {

class JsonWriter;
class JsonValue;

// Stored as its position in the list, first = 0.
enum class ItemRarity : uint8_t { Common, Uncommon, Rare, Legendary };
inline constexpr size_t ITEM_RARITY_COUNT = 4;

// "Common", "Uncommon", "Rare", "Legendary".
std::string_view item_rarity_name(ItemRarity r);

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
    static UpgradeBonuses from_buildings(std::span<const Building> buildings, PlayerId player);
    friend bool operator==(const UpgradeBonuses&, const UpgradeBonuses&) = default;
};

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

// JSON forms. ItemRarity: the variant name, also read from {"Name": null}. PlayerBuffs: an object
// with its sixteen fields in declaration order, also read from an array of the sixteen values;
// every field required.
void write_json(JsonWriter& w, ItemRarity v);
Status read_json(JsonValue v, ItemRarity& out);
void write_json(JsonWriter& w, const PlayerBuffs& b);
Status read_json(JsonValue v, PlayerBuffs& out);

}  // namespace quill
