// The bottom panel's view of an inspected entity.
#include "hud/inspected_panel.h"

#include "core/strprintf.h"
#include "hud/hud_style.h"
#include "hud/unit_details.h"
#include "render/entity_renderer.h"
#include "ui/fit_text.h"

namespace quill {
namespace {

// The tier colours the world draws stars in.
Color tier_color(StarTier t) {
    // The return after the switch covers a value outside the three enumerators, drawing it in the
    // weak colour.
    switch (t) {
        case StarTier::Weak: return STAR_WEAK;
        case StarTier::Medium: return STAR_MEDIUM;
        case StarTier::Strong: return STAR_STRONG;
    }
    return STAR_WEAK;
}

// A seat's name may come from a match server or a feed: it ends before the stats at x 236.
constexpr float OWNER_W = 212.0f;

// An owner id at or past names.size() reads "Unknown"; for example, owner 3 with two names.
std::string_view owner_name(std::span<const std::string> names, PlayerId owner) {
    return owner < names.size() ? std::string_view(names[owner]) : std::string_view("Unknown");
}

// The maximum comes from effective_unit_stats rather than a fixed table, so buffs change both the
// "HP" text and the bar's denominator.
void draw_unit(Ui& ui, const GameView& view, const Unit& u, std::span<const std::string> names, float y) {
    const EffectiveUnitStats st = effective_unit_stats(view, u);
    draw_text(ui, unit_title(u.unit_type), 16.0f, y + 19.0f, 20.0f, unit_title_color(u.unit_type));
    draw_text(ui, fit_text(ui.text, owner_name(names, u.owner), 14.0f, OWNER_W), 16.0f, y + 35.0f, 14.0f, HUD_GREY);
    draw_text(ui, strprintf("HP: %d / %d", u.hp, st.max_hp), 16.0f, y + 50.0f, 16.0f, HUD_LIGHT);
    // health_fraction clamps the bar: hp above the maximum fills all 185 pixels, and zero or
    // negative hp draws a zero-width fill over the back.
    draw_hud_bar(ui.dl, 16.0f, y + 55.0f, 185.0f, 8.0f,
                 health_fraction(static_cast<float>(u.hp), static_cast<float>(st.max_hp)), HEALTH_BAR_BACK);
    draw_unit_stat_block(ui, view, u, 236.0f, y);
}

void draw_building(Ui& ui, const Building& b, std::span<const std::string> names, float y) {
    const int32_t max_hp = building_max_hp(b.kind);
    draw_text(ui, building_kind_name(b.kind), 16.0f, y + 16.0f, 18.0f, HUD_LIGHT);
    draw_text(ui, fit_text(ui.text, owner_name(names, b.owner), 15.0f, OWNER_W), 16.0f, y + 34.0f, 15.0f, HUD_GREY);
    draw_text(ui, strprintf("HP: %d / %d", b.hp, max_hp), 16.0f, y + 52.0f, 16.0f, HUD_LIGHT);
    draw_hud_bar(ui.dl, 16.0f, y + 58.0f, 160.0f, 8.0f,
                 health_fraction(static_cast<float>(b.hp), static_cast<float>(max_hp)), HEALTH_BAR_BACK);
    // Indexes b.levels by the UpgradeType's underlying value.
    const auto level = [&b](UpgradeType u) { return b.levels[static_cast<size_t>(u)]; };
    // A Hematite shows only its mining level and whether its aura level is above zero; every other
    // kind shows four upgrade levels.
    const std::string upgrades =
        b.kind == BuildingKind::Hematite
            ? strprintf("Upgrades - Mine:%u%s", level(UpgradeType::MiningRate),
                        level(UpgradeType::HealingAura) > 0 ? " Aura:ON" : "")
            : strprintf("Upgrades - Spawn:%u Dmg:%u Arm:%u Spd:%u", level(UpgradeType::SpawnRate),
                        level(UpgradeType::WeaponDamage), level(UpgradeType::Armor), level(UpgradeType::MoveSpeed));
    draw_text(ui, upgrades, 236.0f, y + 20.0f, 14.0f, HUD_GREY);
}

void draw_star(Ui& ui, const Star& s, float y) {
    draw_text(ui, strprintf("%s Star", std::string(star_tier_name(s.tier)).c_str()), 16.0f, y + 16.0f, 18.0f,
              tier_color(s.tier));
    draw_text(ui, s.aggro ? "Aggressive" : "Passive", 16.0f, y + 34.0f, 15.0f, HUD_GREY);
    draw_text(ui, strprintf("HP: %d / %d", s.hp, s.max_hp), 16.0f, y + 52.0f, 16.0f, HUD_LIGHT);
    draw_hud_bar(ui.dl, 16.0f, y + 58.0f, 160.0f, 8.0f,
                 health_fraction(static_cast<float>(s.hp), static_cast<float>(s.max_hp)), HEALTH_BAR_BACK);
    // For a tier outside the switch the string stays empty, and an empty text run is still drawn.
    std::string damage;
    switch (s.tier) {
        case StarTier::Strong: damage = "Melee DMG: 40  Ranged DMG: 30"; break;
        case StarTier::Medium: damage = "Melee DMG: 25  Ranged DMG: 18"; break;
        case StarTier::Weak: damage = "Melee DMG: 15  (no ranged)"; break;
    }
    draw_text(ui, damage, 236.0f, y + 20.0f, 15.0f, HUD_GREY);
    draw_text(ui, "Drops loot when killed", 236.0f, y + 38.0f, 14.0f, HUD_GREY);
}

}  // namespace

// Searches in a fixed order, and the first match wins, so an id used by both a unit and a building
// shows the unit. Each branch returns right after drawing.
void draw_inspected_hud(Ui& ui, const GameView& view, uint32_t inspected_id,
                        std::span<const std::string> player_names, float y) {
    for (const Unit& u : view.units()) {
        if (u.id == inspected_id) return draw_unit(ui, view, u, player_names, y);
    }
    for (const Building& b : view.buildings()) {
        if (b.id == inspected_id) return draw_building(ui, b, player_names, y);
    }
    for (const Star& s : view.stars()) {
        if (s.id == inspected_id) return draw_star(ui, s, y);
    }
    // Reached only when no unit, building or star has the id, such as after the entity is removed.
    draw_text(ui, "Target lost", 16.0f, y + 20.0f, 16.0f, HUD_GREY);
}

}  // namespace quill
