// The vocabulary of a match: enumerations, entity records, item effects and base statistics.
#include "sim/entity.h"

#include <cmath>
#include <cstdio>

#include "core/f32.h"

namespace quill {

std::string_view unit_type_name(UnitType t) {
    switch (t) {
        case UnitType::Square: return "Square";
        case UnitType::Circle: return "Circle";
        case UnitType::Triangle: return "Triangle";
        case UnitType::Catapult: return "Catapult";
    }
    return "Square";
}

std::string_view building_kind_name(BuildingKind k) {
    switch (k) {
        case BuildingKind::Squarracks: return "Squarracks";
        case BuildingKind::Circhery: return "Circhery";
        case BuildingKind::Triables: return "Triables";
        case BuildingKind::Hematite: return "Hematite";
        case BuildingKind::ArrowTower: return "ArrowTower";
    }
    return "Squarracks";
}

std::string_view star_tier_name(StarTier t) {
    switch (t) {
        case StarTier::Weak: return "Weak";
        case StarTier::Medium: return "Medium";
        case StarTier::Strong: return "Strong";
    }
    return "Weak";
}

std::string_view item_rarity_name(ItemRarity r) {
    switch (r) {
        case ItemRarity::Common: return "Common";
        case ItemRarity::Uncommon: return "Uncommon";
        case ItemRarity::Rare: return "Rare";
        case ItemRarity::Legendary: return "Legendary";
    }
    return "Common";
}

std::string_view upgrade_type_name(UpgradeType u) {
    switch (u) {
        case UpgradeType::SpawnRate: return "SpawnRate";
        case UpgradeType::WeaponDamage: return "WeaponDamage";
        case UpgradeType::Armor: return "Armor";
        case UpgradeType::MoveSpeed: return "MoveSpeed";
        case UpgradeType::MiningRate: return "MiningRate";
        case UpgradeType::HealingAura: return "HealingAura";
    }
    return "SpawnRate";
}

std::string_view unit_stance_name(UnitStance s) {
    return s == UnitStance::Defensive ? "Defensive" : "Attack";
}

std::string_view unit_spacing_name(UnitSpacing s) {
    return s == UnitSpacing::Tactical ? "Tactical" : "Normal";
}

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
    return "ExtraProjectile";
}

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
    const float hundredfold = fraction * 100.0f;
    if (std::isnan(hundredfold)) return "NaN";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.0f", static_cast<double>(hundredfold));
    return buf;
}

}  // namespace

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
        case ItemKindId::HealthRegen: return "Units regenerate " + amount + " HP every 30 ticks";
        case ItemKindId::VisionMult: return "+" + percent_text(value_f) + "% unit vision range";
    }
    return "";
}

void PlayerBuffs::apply_item(const ItemKind& item, ItemRarity rarity) {
    collected_items.push_back(item.description() + " (" + std::string(item_rarity_name(rarity)) + ")");
    const size_t slot = buff_slot(item.unit_type);
    // Every number adds to what the field holds; the rarity is already inside the value.
    switch (item.id) {
        case ItemKindId::ExtraProjectile: extra_projectiles += 1; break;
        case ItemKindId::Ballistics: ballistics = true; break;
        case ItemKindId::DamageMult: damage_mult[slot] += item.value_f; break;
        case ItemKindId::SpeedMult: speed_mult[slot] += item.value_f; break;
        case ItemKindId::Armor: armor[slot] += item.value_i; break;
        case ItemKindId::SpawnRateMult: spawn_rate_mult[slot] += item.value_f; break;
        case ItemKindId::HpMult: hp_mult[slot] += item.value_f; break;
        case ItemKindId::CircleRangeMult: circle_range_mult += item.value_f; break;
        case ItemKindId::CircleFireSpeedMult: circle_fire_speed_mult += item.value_f; break;
        case ItemKindId::SplashDamage: splash_damage = true; break;
        case ItemKindId::Cleave: cleave[slot] = true; break;
        case ItemKindId::ResourceRateMult: resource_rate_mult += item.value_f; break;
        case ItemKindId::BonusHematite: pending_hematite += item.value_i; break;
        case ItemKindId::HealthRegen: health_regen += item.value_i; break;
        case ItemKindId::VisionMult: vision_mult += item.value_f; break;
    }
}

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

std::optional<UnitType> building_own_unit_type(BuildingKind k) {
    switch (k) {
        case BuildingKind::Squarracks: return UnitType::Square;
        case BuildingKind::Circhery: return UnitType::Circle;
        case BuildingKind::Triables: return UnitType::Triangle;
        default: return std::nullopt;
    }
}

uint32_t Building::spawn_interval() const {
    uint32_t base = 0;
    if (spawn_type.has_value()) {
        base = *spawn_type == UnitType::Catapult ? 288u : 48u;
    } else if (is_production_building(kind)) {
        base = 48u;
    } else {
        return NEVER_SPAWNS;
    }
    const float level = static_cast<float>(levels[static_cast<size_t>(UpgradeType::SpawnRate)]);
    float factor = 1.0f + -0.15f * level;
    if (factor < 0.3f) factor = 0.3f;
    const uint32_t interval = sat_cast<uint32_t>(factor * static_cast<float>(base));
    return interval < 30u ? 30u : interval;
}

UpgradeBonuses UpgradeBonuses::from_buildings(const std::vector<Building>& buildings, PlayerId player) {
    UpgradeBonuses out;
    for (const Building& b : buildings) {
        if (b.owner != player || !is_production_building(b.kind)) continue;
        const size_t i = static_cast<size_t>(b.kind);  // Squarracks 0, Circhery 1, Triables 2
        out.weapon_damage[i] = b.levels[static_cast<size_t>(UpgradeType::WeaponDamage)];
        out.armor[i] = b.levels[static_cast<size_t>(UpgradeType::Armor)];
        out.move_speed[i] = b.levels[static_cast<size_t>(UpgradeType::MoveSpeed)];
    }
    return out;
}

}  // namespace quill
