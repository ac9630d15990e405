// The vocabulary of a match: item texts and effects, upgrade bonuses, and their JSON forms.
#include "sim/entity.h"

#include <cmath>
#include <cstdio>

#include "core/f32.h"
#include "core/json.h"

namespace quill {

namespace {

constexpr std::array<std::string_view, ITEM_RARITY_COUNT> ITEM_RARITY_NAMES = {"Common", "Uncommon", "Rare",
                                                                              "Legendary"};

}  // namespace

// The name comes from the same table that read_json accepts, so the spelling that is written and
// the spelling that is read cannot drift apart.
std::string_view item_rarity_name(ItemRarity r) { return json_enum_name(ITEM_RARITY_NAMES, r); }

// The returned names match the enumerator spellings, and the tests use them to label failing
// cases.
std::string_view item_kind_name(ItemKindId id) {
    switch (id) {
        case ItemKindId::ExtraProjectile: return "ExtraProjectile";
        case ItemKindId::Ballistics: return "Ballistics";
        case ItemKindId::DamageMult: return "DamageMult";
        case ItemKindId::SpeedMult: return "SpeedMult";
        case ItemKindId::Armor: return "Armor";
        case ItemKindId::SpawnRateMult: return "SpawnRateMult";
        case ItemKindId::HpMult: return "HpMult";
        case ItemKindId::CircleRangeMult: return "CircleRangeMult";
        case ItemKindId::CircleFireSpeedMult: return "CircleFireSpeedMult";
        case ItemKindId::SplashDamage: return "SplashDamage";
        case ItemKindId::Cleave: return "Cleave";
        case ItemKindId::ResourceRateMult: return "ResourceRateMult";
        case ItemKindId::BonusHematite: return "BonusHematite";
        case ItemKindId::HealthRegen: return "HealthRegen";
        case ItemKindId::VisionMult: return "VisionMult";
    }
    // This is reached only for a value outside the enumeration, such as a byte cast from bad
    // input; such a value falls back to the first kind's name.
    return "ExtraProjectile";
}

// These are the variants whose effect lands in one per-unit slot. Cleave is among them even though
// it carries no number.
bool item_has_unit_type(ItemKindId id) {
    switch (id) {
        case ItemKindId::DamageMult:
        case ItemKindId::SpeedMult:
        case ItemKindId::Armor:
        case ItemKindId::SpawnRateMult:
        case ItemKindId::HpMult:
        case ItemKindId::Cleave: return true;
        default: return false;
    }
}

// No kind is both float-valued and int-valued. ExtraProjectile, Ballistics, SplashDamage and
// Cleave carry no number at all.
bool item_has_float_value(ItemKindId id) {
    switch (id) {
        case ItemKindId::DamageMult:
        case ItemKindId::SpeedMult:
        case ItemKindId::SpawnRateMult:
        case ItemKindId::HpMult:
        case ItemKindId::CircleRangeMult:
        case ItemKindId::CircleFireSpeedMult:
        case ItemKindId::ResourceRateMult:
        case ItemKindId::VisionMult: return true;
        default: return false;
    }
}

bool item_has_int_value(ItemKindId id) {
    return id == ItemKindId::Armor || id == ItemKindId::BonusHematite || id == ItemKindId::HealthRegen;
}

namespace {

// The hundredfold of a fraction without decimals; glibc prints the exact binary value with ties
// to even, so 0.125 gives "12" as the item texts require.
std::string percent_text(float fraction) {
    // The multiplication is done in f32 before widening, so rounding follows the f32 product:
    // 0.135f * 100 gives 13.500001, which prints as "14".
    const float hundredfold = fraction * 100.0f;
    // NaN is caught here because the printf spelling of NaN can vary with its sign. This gives one
    // fixed text instead.
    if (std::isnan(hundredfold)) return "NaN";
    // With %.0f, the largest finite float prints as 39 digits plus a sign, so 64 bytes always
    // suffice. Infinity prints as "inf".
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.0f", static_cast<double>(hundredfold));
    return buf;
}

}  // namespace

// The type name and the integer text are built for every variant, even ones that ignore them. The
// plus sign is literal, so negative numbers read "+-4" or "+-10%".
std::string ItemKind::description() const {
    const std::string type{unit_type_name(unit_type)};
    const std::string amount = std::to_string(value_i);
    switch (id) {
        case ItemKindId::ExtraProjectile: return "+1 Circle projectile";
        case ItemKindId::Ballistics: return "Ballistics";
        case ItemKindId::DamageMult: return "+" + percent_text(value_f) + "% " + type + " damage";
        case ItemKindId::SpeedMult: return "+" + percent_text(value_f) + "% " + type + " speed";
        case ItemKindId::Armor: return "+" + amount + " " + type + " armor";
        case ItemKindId::SpawnRateMult: return "+" + percent_text(value_f) + "% " + type + " spawn rate";
        case ItemKindId::HpMult: return "+" + percent_text(value_f) + "% " + type + " HP";
        case ItemKindId::CircleRangeMult: return "+" + percent_text(value_f) + "% Circle attack range";
        case ItemKindId::CircleFireSpeedMult: return "+" + percent_text(value_f) + "% Circle attack speed";
        case ItemKindId::SplashDamage: return "Circles deal splash damage on impact";
        case ItemKindId::Cleave: return type + " cleave (cone attack on every hit)";
        case ItemKindId::ResourceRateMult: return "+" + percent_text(value_f) + "% resource income rate";
        case ItemKindId::BonusHematite: return "+" + amount + " Hematite";
        // The 30-tick interval is fixed text; value_i supplies only the HP amount.
        case ItemKindId::HealthRegen: return "Units regenerate " + amount + " HP every 30 ticks";
        case ItemKindId::VisionMult: return "+" + percent_text(value_f) + "% unit vision range";
    }
    // This is reached only for an id outside the enumeration, which yields an empty description.
    return "";
}

namespace {

// Two's-complement sum: buffs read from a replay may already sit at the i32 limit, and a signed
// overflow would be undefined.
int32_t wrapping_add(int32_t a, int32_t b) {
    // Unsigned addition wraps modulo 2^32, and converting back to int32_t is modular in C++20. For
    // example, INT32_MAX + 1 gives INT32_MIN.
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

}  // namespace

void PlayerBuffs::apply_item(const ItemKind& item, ItemRarity rarity) {
    // The text is recorded before the number is applied, and it is recorded for every item, so
    // repeated or flag-only items still leave one entry each.
    collected_items.push_back(item.description() + " (" + std::string(item_rarity_name(rarity)) + ")");
    // The slot is computed for every variant but read only by the unit-typed ones. The tests show
    // that Catapult maps to slot 0, the Square slot.
    const size_t slot = buff_slot(item.unit_type);
    // Every number adds to what the field holds; the rarity is already inside the value.
    switch (item.id) {
        // This is unsigned, so it wraps silently past UINT32_MAX.
        case ItemKindId::ExtraProjectile: extra_projectiles += 1; break;
        // The flag items only set their flag, so collecting a second one changes nothing except
        // the record list.
        case ItemKindId::Ballistics: ballistics = true; break;
        // Float values add to the running value rather than multiplying it: two +0.25 items on 1.0
        // give 1.5, not 1.5625.
        case ItemKindId::DamageMult: damage_mult[slot] += item.value_f; break;
        case ItemKindId::SpeedMult: speed_mult[slot] += item.value_f; break;
        case ItemKindId::Armor: armor[slot] = wrapping_add(armor[slot], item.value_i); break;
        case ItemKindId::SpawnRateMult: spawn_rate_mult[slot] += item.value_f; break;
        case ItemKindId::HpMult: hp_mult[slot] += item.value_f; break;
        case ItemKindId::CircleRangeMult: circle_range_mult += item.value_f; break;
        case ItemKindId::CircleFireSpeedMult: circle_fire_speed_mult += item.value_f; break;
        case ItemKindId::SplashDamage: splash_damage = true; break;
        case ItemKindId::Cleave: cleave[slot] = true; break;
        case ItemKindId::ResourceRateMult: resource_rate_mult += item.value_f; break;
        case ItemKindId::BonusHematite: pending_hematite = wrapping_add(pending_hematite, item.value_i); break;
        case ItemKindId::HealthRegen: health_regen = wrapping_add(health_regen, item.value_i); break;
        case ItemKindId::VisionMult: vision_mult += item.value_f; break;
    }
}

// Only the seat's production buildings count. Every other building is skipped, and a seat with
// none gets all-zero levels.
UpgradeBonuses UpgradeBonuses::from_buildings(std::span<const Building> buildings, PlayerId player) {
    UpgradeBonuses out;
    for (const Building& b : buildings) {
        if (b.owner != player || !is_production_building(b.kind)) continue;
        const size_t i = static_cast<size_t>(b.kind);  // Squarracks 0, Circhery 1, Triables 2
        // Levels are copied, not summed, so each slot holds whatever the last matching building in
        // the span has.
        out.weapon_damage[i] = b.levels[static_cast<size_t>(UpgradeType::WeaponDamage)];
        out.armor[i] = b.levels[static_cast<size_t>(UpgradeType::Armor)];
        out.move_speed[i] = b.levels[static_cast<size_t>(UpgradeType::MoveSpeed)];
    }
    return out;
}

}  // namespace quill

// ---------------------------------------------------------------------------------------------
// JSON forms

namespace quill {

void write_json(JsonWriter& w, ItemRarity v) { w.write_string(item_rarity_name(v)); }
// The "ItemRarity" argument names the type for error messages when the input matches no name.
Status read_json(JsonValue v, ItemRarity& out) { return read_json_enum(v, ITEM_RARITY_NAMES, "ItemRarity", out); }

namespace {

// Field order is the JSON key order and the array form's order.
constexpr auto PLAYER_BUFFS_FIELDS = [](auto& f, auto& b) {
    // One field list drives both the writer and the reader, so keys cannot diverge. Reordering it
    // changes both the JSON key order and the positions expected in the array form.
    f.field("extra_projectiles", b.extra_projectiles)
        .field("ballistics", b.ballistics)
        .field("damage_mult", b.damage_mult)
        .field("speed_mult", b.speed_mult)
        .field("armor", b.armor)
        .field("spawn_rate_mult", b.spawn_rate_mult)
        .field("hp_mult", b.hp_mult)
        .field("collected_items", b.collected_items)
        .field("circle_range_mult", b.circle_range_mult)
        .field("circle_fire_speed_mult", b.circle_fire_speed_mult)
        .field("splash_damage", b.splash_damage)
        .field("cleave", b.cleave)
        .field("resource_rate_mult", b.resource_rate_mult)
        .field("health_regen", b.health_regen)
        .field("vision_mult", b.vision_mult)
        .field("pending_hematite", b.pending_hematite);
};

}  // namespace

void write_json(JsonWriter& w, const PlayerBuffs& b) { write_json_record(w, b, PLAYER_BUFFS_FIELDS); }

Status read_json(JsonValue v, PlayerBuffs& out) {
    // "struct PlayerBuffs" is the label that appears in read errors, for example "expected struct
    // PlayerBuffs with 16 elements".
    return read_json_record(v, "struct PlayerBuffs", out, PLAYER_BUFFS_FIELDS);
}

}  // namespace quill
