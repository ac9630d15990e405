// The kinds of things on a map: their names and JSON forms.
#include "world/entity_kinds.h"

#include <array>

#include "core/json.h"

namespace quill {

namespace {

// Each table lists the names in the enum's declaration order, because an enum value is its
// position. Its length is the matching COUNT constant, so a new variant needs the enum, the
// constant and a name here kept in step.
constexpr std::array<std::string_view, UNIT_TYPE_COUNT> UNIT_TYPE_NAMES = {"Square", "Circle", "Triangle", "Catapult"};
constexpr std::array<std::string_view, BUILDING_KIND_COUNT> BUILDING_KIND_NAMES = {
    "Squarracks", "Circhery", "Triables", "Hematite", "ArrowTower"};
constexpr std::array<std::string_view, STAR_TIER_COUNT> STAR_TIER_NAMES = {"Weak", "Medium", "Strong"};
constexpr std::array<std::string_view, UPGRADE_TYPE_COUNT> UPGRADE_TYPE_NAMES = {
    "SpawnRate", "WeaponDamage", "Armor", "MoveSpeed", "MiningRate", "HealingAura"};
constexpr std::array<std::string_view, UNIT_STANCE_COUNT> UNIT_STANCE_NAMES = {"Attack", "Defensive"};
constexpr std::array<std::string_view, UNIT_SPACING_COUNT> UNIT_SPACING_NAMES = {"Normal", "Tactical"};

}  // namespace

// Each name function and the matching write_json read the same table, so a variant's display name
// and its JSON name cannot differ.
std::string_view unit_type_name(UnitType t) { return json_enum_name(UNIT_TYPE_NAMES, t); }

std::string_view building_kind_name(BuildingKind k) { return json_enum_name(BUILDING_KIND_NAMES, k); }

std::string_view star_tier_name(StarTier t) { return json_enum_name(STAR_TIER_NAMES, t); }

std::string_view upgrade_type_name(UpgradeType u) { return json_enum_name(UPGRADE_TYPE_NAMES, u); }

std::string_view unit_stance_name(UnitStance s) { return json_enum_name(UNIT_STANCE_NAMES, s); }

std::string_view unit_spacing_name(UnitSpacing s) { return json_enum_name(UNIT_SPACING_NAMES, s); }

// Maps each production building to the unit it makes by itself. Hematite, ArrowTower and any kind
// added later fall to the default and get no unit type, so a new producing building needs its own
// case.
std::optional<UnitType> building_own_unit_type(BuildingKind k) {
    switch (k) {
        case BuildingKind::Squarracks: return UnitType::Square;
        case BuildingKind::Circhery: return UnitType::Circle;
        case BuildingKind::Triables: return UnitType::Triangle;
        default: return std::nullopt;
    }
}

// Writing emits the bare variant name as a JSON string. Reading goes through read_json_enum with
// the same table, so a written name reads back to the same value.
void write_json(JsonWriter& w, UnitType v) { w.write_string(unit_type_name(v)); }
Status read_json(JsonValue v, UnitType& out) { return read_json_enum(v, UNIT_TYPE_NAMES, "UnitType", out); }
void write_json(JsonWriter& w, BuildingKind v) { w.write_string(building_kind_name(v)); }
Status read_json(JsonValue v, BuildingKind& out) {
    return read_json_enum(v, BUILDING_KIND_NAMES, "BuildingKind", out);
}
void write_json(JsonWriter& w, StarTier v) { w.write_string(star_tier_name(v)); }
Status read_json(JsonValue v, StarTier& out) { return read_json_enum(v, STAR_TIER_NAMES, "StarTier", out); }
void write_json(JsonWriter& w, UpgradeType v) { w.write_string(upgrade_type_name(v)); }
Status read_json(JsonValue v, UpgradeType& out) {
    return read_json_enum(v, UPGRADE_TYPE_NAMES, "UpgradeType", out);
}
void write_json(JsonWriter& w, UnitStance v) { w.write_string(unit_stance_name(v)); }
Status read_json(JsonValue v, UnitStance& out) { return read_json_enum(v, UNIT_STANCE_NAMES, "UnitStance", out); }
void write_json(JsonWriter& w, UnitSpacing v) { w.write_string(unit_spacing_name(v)); }
Status read_json(JsonValue v, UnitSpacing& out) {
    return read_json_enum(v, UNIT_SPACING_NAMES, "UnitSpacing", out);
}

}  // namespace quill
