// The bottom panel's views of selected units.
#include "hud/unit_details.h"

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "core/f32.h"
#include "core/strprintf.h"
#include "hud/hud_style.h"

namespace quill {
namespace {

constexpr Color STATE_ATTACKING{1.0f, 0.3f, 0.3f, 1.0f};
constexpr Color STATE_ATTACK_MOVE{1.0f, 0.6f, 0.2f, 1.0f};
constexpr Color STATE_MOVING{0.5f, 0.8f, 1.0f, 1.0f};
constexpr Color EFFECT_GOLD{1.0f, 0.85f, 0.3f, 1.0f};
constexpr Color EFFECT_BLUE{0.5f, 0.8f, 1.0f, 1.0f};
constexpr Color ICON_HURT{1.0f, 0.0f, 0.0f, 0.3f};
constexpr Color ICON_CTRL_HOVER{1.0f, 0.3f, 0.3f, 0.4f};
// Icons are 12 px, laid out every 15 px, so adjacent icons have a 3 px gap.
constexpr float ICON_SIZE = 12.0f;
constexpr float ICON_PITCH = 15.0f;
// This table is indexed by the unit type's numeric value, so its entries must follow the enum's
// order.
constexpr std::array<const char*, UNIT_TYPE_COUNT> GROUP_COUNT_FORMATS{
    "Squares:   %zu", "Circles:   %zu", "Triangles: %zu", "Catapults: %zu"};

// Item multipliers this close to 1 are not worth a line.
bool differs_from_one(float mult) { return std::fabs(mult - 1.0f) > 0.01f; }

// Parts are separated by two spaces with nothing at either end, and an empty list gives an empty
// string.
std::string join_parts(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& p : parts) {
        if (!out.empty()) out += "  ";
        out += p;
    }
    return out;
}

// For example, a multiplier of 1.25 reads "+25% item".
std::string item_percent(float mult) { return strprintf("+%.0f%% item", static_cast<double>((mult - 1.0f) * 100.0f)); }

// (x, y) is the top-left of a 12 px cell. The circle is centred with radius 6, the triangle's apex
// is at the top middle, and a Catapult is two triangles forming a 12 px diamond.
void draw_icon(DrawList& dl, UnitType t, float x, float y, Color c) {
    const float cx = x + ICON_SIZE / 2.0f;
    const float cy = y + ICON_SIZE / 2.0f;
    switch (t) {
        case UnitType::Square: fill_rect(dl, x, y, ICON_SIZE, ICON_SIZE, c); break;
        case UnitType::Circle: fill_circle(dl, cx, cy, 6.0f, c); break;
        case UnitType::Triangle: fill_triangle(dl, cx, y, x, y + ICON_SIZE, x + ICON_SIZE, y + ICON_SIZE, c); break;
        case UnitType::Catapult:
            fill_triangle(dl, cx, cy - 6.0f, cx - 6.0f, cy, cx + 6.0f, cy, c);
            fill_triangle(dl, cx - 6.0f, cy, cx + 6.0f, cy, cx, cy + 6.0f, c);
            break;
    }
}

// Max HP comes from the effective stats, so the item HP multiplier is included. The state shown
// goes by priority: attack target, then attack-move, then move target, then idle.
void draw_single_info(Ui& ui, const GameView& view, const Unit& u, float y) {
    const EffectiveUnitStats st = effective_unit_stats(view, u);
    draw_text(ui, unit_title(u.unit_type), 12.0f, y + 19.0f, 20.0f, unit_title_color(u.unit_type));
    draw_text(ui, strprintf("HP: %d / %d", u.hp, st.max_hp), 12.0f, y + 37.0f, 16.0f, HUD_LIGHT);
    draw_hud_bar(ui.dl, 12.0f, y + 41.0f, 190.0f, 8.0f,
                 health_fraction(static_cast<float>(u.hp), static_cast<float>(st.max_hp)), HEALTH_BAR_BACK);
    if (u.attack_target) {
        draw_text(ui, "Attacking", 12.0f, y + 65.0f, 15.0f, STATE_ATTACKING);
    } else if (u.attack_moving) {
        draw_text(ui, "Attack-Move", 12.0f, y + 65.0f, 15.0f, STATE_ATTACK_MOVE);
    } else if (u.move_target) {
        draw_text(ui, "Moving", 12.0f, y + 65.0f, 15.0f, STATE_MOVING);
    } else {
        draw_text(ui, "Idle", 12.0f, y + 65.0f, 15.0f, HUD_GREY);
    }
}

// The header counts every selected id, but the per-type lines and HP sums only count selected
// units the view still lists. Sums are kept in int64_t.
void draw_group_info(Ui& ui, const GameView& view, const PlayerController& pc, float y) {
    draw_text(ui, strprintf("%zu units selected", pc.selected_units.size()), 12.0f, y + 18.0f, 17.0f, HUD_LIGHT);
    std::array<size_t, UNIT_TYPE_COUNT> counts{};
    int64_t hp_sum = 0;
    int64_t max_sum = 0;
    for (const Unit& u : view.units()) {
        if (!pc.selected_units.contains(u.id)) continue;
        counts[static_cast<size_t>(u.unit_type)] += 1;
        hp_sum += u.hp;
        max_sum += unit_stats(u.unit_type).max_hp;  // items are not counted here
    }
    // Only types present get a line, each 17 px below the last. The HP text and bar follow below
    // them.
    float line_y = y + 36.0f;
    for (size_t t = 0; t < UNIT_TYPE_COUNT; ++t) {
        if (counts[t] == 0) continue;
        draw_text(ui, strprintf(GROUP_COUNT_FORMATS[t], counts[t]), 12.0f, line_y, 15.0f, HUD_GREY);
        line_y += 17.0f;
    }
    draw_text(ui, strprintf("HP: %lld/%lld", static_cast<long long>(hp_sum), static_cast<long long>(max_sum)), 12.0f,
              line_y + 4.0f, 15.0f, HUD_GREY);
    draw_hud_bar(ui.dl, 12.0f, line_y + 18.0f, 190.0f, 6.0f,
                 health_fraction(static_cast<float>(hp_sum), static_cast<float>(max_sum)), HEALTH_BAR_BACK);
}

void draw_icon_grid(Ui& ui, const GameView& view, PlayerController& pc, const SeatMap& seat_map, float y,
                    float width) {
    // Under one column the grid cannot be laid out (window narrower than 547 px): skip it.
    const int32_t columns = sat_cast<int32_t>(std::floor((width - 8.0f) / ICON_PITCH));
    if (columns < 1) return;
    const bool ctrl = ctrl_down(ui.input);
    // The Ctrl+click removal is applied after the loop, so every icon this frame is laid out from
    // the same selection.
    std::optional<uint32_t> marked;
    size_t drawn = 0;
    for (const Unit& u : view.units()) {
        if (drawn == MAX_SELECTION_ICONS) break;
        if (!pc.selected_units.contains(u.id)) continue;
        // Icons fill rows left to right. With 10 columns, icon 13 goes to column 3 of row 1, at x
        // 281 and top y + 19.
        const float x = 236.0f + ICON_PITCH * static_cast<float>(static_cast<int32_t>(drawn) % columns);
        const float top = y + 4.0f + ICON_PITCH * static_cast<float>(static_cast<int32_t>(drawn) / columns);
        draw_icon(ui.dl, u.unit_type, x, top, player_color(u.owner, seat_map));
        // The hurt tint compares against the base max HP, not the item-adjusted one.
        if (static_cast<float>(u.hp) / static_cast<float>(unit_stats(u.unit_type).max_hp) < 0.5f)
            fill_rect(ui.dl, x, top, ICON_SIZE, ICON_SIZE, ICON_HURT);
        if (ctrl && mouse_in_rect(ui, x, top, ICON_SIZE, ICON_SIZE)) {
            fill_rect(ui.dl, x, top, ICON_SIZE, ICON_SIZE, ICON_CTRL_HOVER);
            if (mouse_pressed(ui, MouseButton::Left)) marked = u.id;
        }
        drawn += 1;
    }
    if (marked) {
        pc.selected_units.erase(*marked);
        // The automatic selection is re-derived every frame: a removal makes the selection the player's own.
        pc.manual_selection = true;
    }
    // Nothing drawn, for example because no selected id is still in the view, shows a placeholder
    // instead.
    if (drawn == 0) draw_text(ui, "(no units)", 240.0f, y + 20.0f, 14.0f, HUD_GREY);
}

}  // namespace

// Values outside the four enumerators read as Square, and unit_title_color below does the same.
std::string_view unit_title(UnitType t) {
    switch (t) {
        case UnitType::Square: return "Square";
        case UnitType::Circle: return "Circle";
        case UnitType::Triangle: return "Triangle";
        case UnitType::Catapult: return "Catapult";
    }
    return "Square";
}

Color unit_title_color(UnitType t) {
    switch (t) {
        case UnitType::Square: return {0.5f, 0.75f, 1.0f, 1.0f};
        case UnitType::Circle: return {0.4f, 1.0f, 0.6f, 1.0f};
        case UnitType::Triangle: return {1.0f, 0.7f, 0.3f, 1.0f};
        case UnitType::Catapult: return {0.9f, 0.5f, 0.9f, 1.0f};
    }
    return {0.5f, 0.75f, 1.0f, 1.0f};
}

// buff_slot picks the one index used for both the item buffs and the building upgrades. For
// example, base damage 10, weapon level 2 and damage_mult 1.5 give 10 x 1.2 x 1.5 = 18.
EffectiveUnitStats effective_unit_stats(UnitType t, const PlayerBuffs& buffs, const UpgradeBonuses& upgrades) {
    const UnitStats base = unit_stats(t);
    const size_t i = buff_slot(t);
    EffectiveUnitStats out;
    out.weapon_level = upgrades.weapon_damage[i];
    out.speed_level = upgrades.move_speed[i];
    out.armor_level = upgrades.armor[i];
    // A 1.25 HP multiplier on 100 base HP gives 125.
    out.max_hp = sat_cast<int32_t>(static_cast<float>(base.max_hp) * buffs.hp_mult[i]);
    out.attack = static_cast<float>(base.damage) * (1.0f + 0.1f * static_cast<float>(out.weapon_level)) *
                 buffs.damage_mult[i];
    out.speed = base.speed * (1.0f + 0.08f * static_cast<float>(out.speed_level)) * buffs.speed_mult[i];
    // Armor is summed in int64_t: item armor plus 2 per armor level.
    out.armor = static_cast<int64_t>(buffs.armor[i]) + 2 * static_cast<int64_t>(out.armor_level);
    return out;
}

// Upgrade levels are rebuilt from the view's whole building list for the owner on every call.
EffectiveUnitStats effective_unit_stats(const GameView& view, const Unit& u) {
    return effective_unit_stats(u.unit_type, view.player_buffs(u.owner),
                                UpgradeBonuses::from_buildings(view.buildings(), u.owner));
}

// Each line shows a breakdown in parentheses only when there is an upgrade level or an item
// change. For example, "ATK:   18  (base 10  +20% upg lv2  +50% item)". Lines are 20 px apart,
// starting 16 px below y.
void draw_unit_stat_block(Ui& ui, const GameView& view, const Unit& u, float x, float y) {
    const UnitStats base = unit_stats(u.unit_type);
    const PlayerBuffs& buffs = view.player_buffs(u.owner);
    const size_t i = buff_slot(u.unit_type);
    const EffectiveUnitStats st = effective_unit_stats(view, u);
    const double attack = static_cast<double>(st.attack);
    const double speed = static_cast<double>(st.speed);

    std::vector<std::string> parts;
    if (st.weapon_level > 0)
        parts.push_back(strprintf("+%llu%% upg lv%u", 10ull * st.weapon_level, st.weapon_level));
    if (differs_from_one(buffs.damage_mult[i])) parts.push_back(item_percent(buffs.damage_mult[i]));
    const std::string atk = parts.empty() ? strprintf("ATK:   %.0f", attack)
                                          : strprintf("ATK:   %.0f  (base %d  %s)", attack, base.damage,
                                                      join_parts(parts).c_str());
    float line_y = y + 16.0f;
    draw_text(ui, atk, x, line_y, 16.0f, HUD_LIGHT);

    parts.clear();
    if (st.speed_level > 0) parts.push_back(strprintf("+%llu%% upg lv%u", 8ull * st.speed_level, st.speed_level));
    if (differs_from_one(buffs.speed_mult[i])) parts.push_back(item_percent(buffs.speed_mult[i]));
    const std::string spd = parts.empty() ? strprintf("SPD:   %.2f", speed)
                                          : strprintf("SPD:   %.2f  (base %.2f  %s)", speed,
                                                      static_cast<double>(base.speed), join_parts(parts).c_str());
    line_y += 20.0f;
    draw_text(ui, spd, x, line_y, 16.0f, HUD_LIGHT);

    parts.clear();
    if (st.armor_level > 0) parts.push_back(strprintf("+%llu upg lv%u", 2ull * st.armor_level, st.armor_level));
    if (buffs.armor[i] != 0) parts.push_back(strprintf("+%d item", buffs.armor[i]));
    // Effective armor below 1 reads a bare "Armor: 0", with no breakdown.
    const std::string armor = st.armor < 1 ? std::string("Armor: 0")
                                           : strprintf("Armor: %lld  (%s)", static_cast<long long>(st.armor),
                                                       join_parts(parts).c_str());
    line_y += 20.0f;
    draw_text(ui, armor, x, line_y, 16.0f, HUD_LIGHT);

    // The HP Max line appears only when the item HP multiplier differs from 1.
    if (differs_from_one(buffs.hp_mult[i])) {
        line_y += 20.0f;
        draw_text(ui,
                  strprintf("HP Max: %d  (base %d  +%.0f%% item)", st.max_hp, base.max_hp,
                            static_cast<double>((buffs.hp_mult[i] - 1.0f) * 100.0f)),
                  x, line_y, 16.0f, HUD_LIGHT);
    }

    line_y += 20.0f;
    // Each effect line is 15 px high and moves line_y down 18 px, so lines are added in order with
    // no gaps.
    const auto effect = [&](const std::string& text, Color c) {
        draw_text(ui, text, x, line_y, 15.0f, c);
        line_y += 18.0f;
    };
    if (buffs.extra_projectiles > 0) effect(strprintf("Extra Projectiles: +%u", buffs.extra_projectiles), EFFECT_GOLD);
    if (buffs.health_regen > 0) effect(strprintf("Health Regen: +%d HP every 0.5s", buffs.health_regen), EFFECT_GOLD);
    if (buffs.cleave[i]) effect("Cleave: hits adjacent enemies", EFFECT_GOLD);
    if (buffs.ballistics) effect("Ballistics: projectiles arc over terrain", EFFECT_GOLD);
    // Splash, range and attack-speed lines appear only for a Circle.
    if (u.unit_type == UnitType::Circle) {
        if (buffs.splash_damage) effect("Splash Damage: AoE on projectile impact", EFFECT_GOLD);
        if (differs_from_one(buffs.circle_range_mult))
            effect(strprintf("Range Boost: +%.0f%%", static_cast<double>((buffs.circle_range_mult - 1.0f) * 100.0f)),
                   EFFECT_BLUE);
        if (differs_from_one(buffs.circle_fire_speed_mult))
            effect(strprintf("Attack Speed: +%.0f%%",
                             static_cast<double>((buffs.circle_fire_speed_mult - 1.0f) * 100.0f)),
                   EFFECT_BLUE);
    }
}

void draw_unit_info_panel(Ui& ui, const GameView& view, const PlayerController& pc, float y) {
    // A lone selected id the view no longer has draws nothing. Any other count, including zero,
    // shows the group summary.
    if (pc.selected_units.size() == 1) {
        if (const Unit* u = view.find_unit(*pc.selected_units.begin())) draw_single_info(ui, view, *u, y);
        return;
    }
    draw_group_info(ui, view, pc, y);
}

void draw_unit_center_panel(Ui& ui, const GameView& view, PlayerController& pc, const SeatMap& seat_map, float y,
                            float width) {
    if (pc.selected_units.size() == 1) {
        // The stat block for a single unit starts at x 232, the left edge of the centre box.
        if (const Unit* u = view.find_unit(*pc.selected_units.begin())) draw_unit_stat_block(ui, view, *u, 232.0f, y);
        return;
    }
    draw_icon_grid(ui, view, pc, seat_map, y, width);
}

}  // namespace quill
