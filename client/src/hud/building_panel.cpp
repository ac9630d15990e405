// The bottom panel's view of a selected own building.
#include "hud/building_panel.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "control/upgrade_slots.h"
#include "core/f32.h"
#include "core/strprintf.h"
#include "hud/hud_style.h"
#include "sim/economy.h"
#include "ui/widgets.h"

namespace quill {
namespace {

// Button fills, picked in draw_upgrade_buttons in this priority: a running flash beats hover,
// hover beats plain, and plain beats unaffordable.
constexpr Color UPGRADE_FLASH_FILL{0.5f, 0.08f, 0.08f, 1.0f};
constexpr Color UPGRADE_HOVER_FILL{0.25f, 0.25f, 0.32f, 1.0f};
constexpr Color UPGRADE_FILL{0.18f, 0.18f, 0.22f, 1.0f};
constexpr Color UPGRADE_UNAFFORDABLE_FILL{0.12f, 0.12f, 0.14f, 1.0f};
constexpr Color UPGRADE_KEY{1.0f, 1.0f, 0.5f, 1.0f};
constexpr Color AURA_ACTIVE{0.2f, 0.9f, 0.4f, 1.0f};
constexpr Color RESOURCE_ITEM{0.5f, 1.0f, 0.5f, 1.0f};
// Rows are placed 32 units apart, so these 28-unit-tall buttons leave a 4-unit gap between them.
constexpr float UPGRADE_W = 180.0f;
constexpr float UPGRADE_H = 28.0f;

// Indexes the building's level array by the enum's underlying value, so that array needs an entry
// for every UpgradeType.
uint32_t level_of(const Building& b, UpgradeType u) { return b.levels[static_cast<size_t>(u)]; }

// A kind outside the switch gets an empty title.
std::string_view building_title(BuildingKind k) {
    switch (k) {
        case BuildingKind::Squarracks: return "Squarracks";
        case BuildingKind::Circhery: return "Circhery";
        case BuildingKind::Triables: return "Triables";
        case BuildingKind::Hematite: return "Hematite Refinery";
        case BuildingKind::ArrowTower: return "Arrow Tower";
    }
    return "";
}

std::string_view unit_plural(UnitType t) {
    switch (t) {
        case UnitType::Square: return "Squares";
        case UnitType::Circle: return "Circles";
        case UnitType::Triangle: return "Triangles";
        case UnitType::Catapult: return "Catapults";
    }
    return "";
}

// Stacks one button per filled slot of b.kind down from y. Clicking only queues an Upgrade command
// on pc.pending; this function changes no building state.
void draw_upgrade_buttons(Ui& ui, const GameView& view, PlayerController& pc, const KeyBindings& bindings,
                          const Building& b, float y) {
    // The same slots the Upgrade0..3 keys use.
    if (!upgrade_in_slot(b.kind, 0)) {
        // An empty slot 0 means the kind has no upgrades at all, so the panel shows one line
        // instead of buttons.
        draw_text(ui, "No upgrades available", 16.0f, y + 20.0f, 14.0f, HUD_GREY);
        return;
    }
    // The seat's stock is read once per frame and compared against each slot's base price.
    const int32_t stock = view.player_resources(pc.controlled_player);
    // Ties the flash array's length to the slot count, so pc.upgrade_flash[i] below stays in
    // bounds.
    static_assert(UPGRADE_SLOT_COUNT == std::tuple_size_v<decltype(pc.upgrade_flash)>);
    for (size_t i = 0; i < UPGRADE_SLOT_COUNT; ++i) {
        const std::optional<UpgradeType> slot = upgrade_in_slot(b.kind, i);
        // Slots fill from 0 upward, so the first empty slot ends the list.
        if (!slot) break;
        const UpgradeType u = *slot;
        const uint32_t level = level_of(b, u);
        // The engine's price table: no second aura, costs before the seat's multiplier.
        const std::optional<int32_t> cost = upgrade_base_price(b.kind, u, level);
        // When the table gives no price, the upgrade can't be bought at this level, so its button
        // draws greyed and ignores clicks.
        const bool affordable = cost.has_value() && stock >= *cost;
        // For example, slot 2 with y = 100 has its top at 164.
        const float top = y + 32.0f * static_cast<float>(i);
        const bool over = mouse_in_rect(ui, 12.0f, top, UPGRADE_W, UPGRADE_H);
        // The hover colour appears only on affordable buttons; an unaffordable button keeps its
        // dim fill even under the mouse.
        const Color fill = pc.upgrade_flash[i] > 0.0f ? UPGRADE_FLASH_FILL
                           : over && affordable      ? UPGRADE_HOVER_FILL
                           : affordable              ? UPGRADE_FILL
                                                     : UPGRADE_UNAFFORDABLE_FILL;
        fill_rect(ui.dl, 12.0f, top, UPGRADE_W, UPGRADE_H, fill);
        stroke_rect(ui.dl, 12.0f, top, UPGRADE_W, UPGRADE_H, 1.0f, HUD_EDGE);
        // Slot i maps to KeyAction::Upgrade0 + i, which relies on Upgrade0..3 being consecutive in
        // the enum.
        const auto action = static_cast<KeyAction>(static_cast<size_t>(KeyAction::Upgrade0) + i);
        draw_text(ui, bindings.key_label(action), 17.0f, top + 19.0f, 14.0f, UPGRADE_KEY);
        draw_text(ui, upgrade_label(u, level), 32.0f, top + 19.0f, 13.0f, affordable ? HUD_LIGHT : HUD_GREY);
        // A click needs all three conditions in the same frame: the upgrade is affordable, the
        // mouse is over the button, and the left button was pressed.
        if (affordable && over && mouse_pressed(ui, MouseButton::Left))
            pc.pending.push_back({pc.controlled_player, Command::Upgrade{b.id, u}});
    }
}

// Each icon fits the 60x60 box with left edge 252, top y+20 and centre (282, y+50).
void draw_building_icon(DrawList& dl, BuildingKind kind, float y, Color c) {
    switch (kind) {
        case BuildingKind::Squarracks: fill_rect(dl, 252.0f, y + 20.0f, 60.0f, 60.0f, c); break;
        case BuildingKind::Circhery: fill_circle(dl, 282.0f, y + 50.0f, 30.0f, c); break;
        case BuildingKind::Triables:
            fill_triangle(dl, 282.0f, y + 20.0f, 252.0f, y + 80.0f, 312.0f, y + 80.0f, c);
            break;
        case BuildingKind::ArrowTower:
            // Two diagonal strokes, inset 7.5 units from the box, form an X.
            draw_line(dl, 259.5f, y + 27.5f, 304.5f, y + 72.5f, 4.5f, c);
            draw_line(dl, 304.5f, y + 27.5f, 259.5f, y + 72.5f, 4.5f, c);
            break;
        case BuildingKind::Hematite: break;  // the economy summary takes the box
    }
}

// Draws a text column at x = 232. next_y tracks where the optional aura line and the item lines
// go.
void draw_hematite_economy(Ui& ui, const GameView& view, PlayerId p, const Building& b, float y) {
    const uint32_t mining = level_of(b, UpgradeType::MiningRate);
    draw_text(ui, "Hematite Refinery", 232.0f, y + 16.0f, 15.0f, HUD_GOLD);
    draw_text(ui, strprintf("Mining Level: %u", mining), 232.0f, y + 36.0f, 13.0f, HUD_GREY);
    // Each mining level adds 25%, e.g. level 3 shows "+75% income", matching the 0.25 factor in
    // hematite_base_income.
    if (mining > 0) {
        draw_text(ui, strprintf("+%llu%% income", 25ull * mining), 352.0f, y + 36.0f, 13.0f, HUD_LIGHT);
    } else {
        draw_text(ui, "no bonus yet", 352.0f, y + 36.0f, 13.0f, HUD_GREY);
    }
    const auto& nodes = view.map().resource_nodes;
    const auto controlled = std::count_if(nodes.begin(), nodes.end(),
                                          [p](const ResourceNode& n) { return n.controlled_by == p; });
    draw_text(ui, strprintf("Nodes controlled: %lld", static_cast<long long>(controlled)), 232.0f, y + 54.0f, 13.0f,
              HUD_GREY);
    draw_text(ui, "Income / economy tick:", 232.0f, y + 72.0f, 13.0f, HUD_GREY);

    const int64_t base = hematite_base_income(view.map(), p, mining);
    const float mult = view.player_buffs(p).resource_rate_mult;
    // The seat's multiplier applies to the summed base, e.g. base 40 with mult 1.3 gives total 52,
    // shown as "Base 40 +30% items = 52".
    const int64_t total = sat_cast<int64_t>(static_cast<float>(base) * mult);
    // The breakdown appears only when the multiplier is above 1; otherwise only the total is
    // shown.
    const std::string income =
        mult > 1.0f ? strprintf("  Base %lld  +%lld%% items  = %lld", static_cast<long long>(base),
                                static_cast<long long>(sat_cast<int64_t>(std::round((mult - 1.0f) * 100.0f))),
                                static_cast<long long>(total))
                    : strprintf("  %lld", static_cast<long long>(total));
    draw_text(ui, income, 232.0f, y + 90.0f, 13.0f, HUD_LIGHT);

    float next_y = y + 112.0f;
    // When the aura line is shown, the item list below starts 18 units lower.
    if (level_of(b, UpgradeType::HealingAura) > 0) {
        draw_text(ui, "Healing Aura: ACTIVE (120u base radius, 1HP/s)", 232.0f, next_y, 13.0f, AURA_ACTIVE);
        next_y = y + 130.0f;
    }
    // The view hands over only the lines shown: the seat's list may be as long as a peer made it.
    const std::vector<std::string_view> items = view.resource_items(p);
    // At most MAX_RESOURCE_ITEM_LINES items are drawn. The header appears only if there is a first
    // item; that item sits 18 below the header's line, and each later item 16 below the one
    // before.
    for (size_t k = 0; k < items.size() && k < MAX_RESOURCE_ITEM_LINES; ++k) {
        if (k == 0) draw_text(ui, "Resource items:", 232.0f, next_y, 13.0f, HUD_GOLD);
        next_y += k == 0 ? 18.0f : 16.0f;
        draw_text(ui, "  " + std::string(items[k]), 232.0f, next_y, 12.0f, RESOURCE_ITEM);
    }
}

void draw_building_status(Ui& ui, PlayerController& pc, const KeyBindings& bindings, const Building& b, float y) {
    // The status column is anchored 276 units left of the UI's right edge, so it follows the
    // window width.
    const float r = ui.width - 276.0f;
    const int32_t max_hp = building_max_hp(b.kind);
    draw_text(ui, building_title(b.kind), r, y + 14.0f, 18.0f, HUD_LIGHT);
    draw_text(ui, strprintf("HP: %d / %d", b.hp, max_hp), r, y + 32.0f, 15.0f, HUD_LIGHT);
    draw_hud_bar(ui.dl, r, y + 36.0f, 180.0f, 6.0f,
                 health_fraction(static_cast<float>(b.hp), static_cast<float>(max_hp)), PANEL_BAR_BACK,
                 PANEL_BAR_GREEN);
    // Kinds without their own unit type stop after the health bar: they get no production line,
    // spawn button or progress bar.
    const std::optional<UnitType> own = building_own_unit_type(b.kind);
    if (!own) return;
    // A set spawn_type overrides the kind's own unit in the label.
    draw_text(ui, strprintf("Produces: %s", std::string(unit_plural(b.spawn_type.value_or(*own))).c_str()), r,
              y + 58.0f, 14.0f, HUD_GREY);
    const std::string key = bindings.key_label(KeyAction::ToggleSpawn);
    // The button shows the current state, and the queued command asks for the opposite one.
    if (draw_button(ui, b.spawn_active ? "Stop Spawn" : "Start Spawn", key, b.spawn_active, r, y + 68.0f, 180.0f,
                    28.0f))
        pc.pending.push_back({pc.controlled_player, Command::ToggleSpawn{b.id, !b.spawn_active}});
    if (b.spawn_active) {
        // A remote view may report progress past the interval: the bar stays in its box.
        const float progress = static_cast<float>(b.spawn_progress) / static_cast<float>(b.spawn_interval());
        fill_rect(ui.dl, r, y + 132.0f, 180.0f, 6.0f, PANEL_BAR_BACK);
        // For example, progress 30 of an interval of 60 fills 90 of the bar's 180 units.
        fill_rect(ui.dl, r, y + 132.0f, std::clamp(progress, 0.0f, 1.0f) * 180.0f, 6.0f, PANEL_BAR_GREEN);
    }
}

}  // namespace

// Shows the next level (level + 1) and a price of a per-upgrade base times that level, e.g. Armor
// at level 1 gives "Armor Lv2 (400…)". This price text is computed here, apart from
// upgrade_base_price, which decides affordability.
std::string upgrade_label(UpgradeType upgrade, uint32_t level) {
    const unsigned long long next = static_cast<unsigned long long>(level) + 1;
    switch (upgrade) {
        case UpgradeType::SpawnRate: return strprintf("Spawn Rate Lv%llu (%llu\u2B21)", next, 150 * next);
        case UpgradeType::WeaponDamage: return strprintf("Wpn Damage Lv%llu (%llu\u2B21)", next, 200 * next);
        case UpgradeType::Armor: return strprintf("Armor Lv%llu (%llu\u2B21)", next, 200 * next);
        case UpgradeType::MoveSpeed: return strprintf("Move Speed Lv%llu (%llu\u2B21)", next, 250 * next);
        // Shows the total bonus after buying, e.g. level 1 shows "+50%" at a price of 200.
        case UpgradeType::MiningRate: return strprintf("Mining Rate +%llu%% (%llu\u2B21)", 25 * next, 100 * next);
        // Any level above zero counts as bought.
        case UpgradeType::HealingAura: return level > 0 ? "Healing Aura (ACTIVE)" : "Healing Aura (500H)";
    }
    return "";
}

// Each node the seat owns gives its richness times 1 + 0.25 × level, converted by sat_cast and
// raised to at least 1. For example, richness 10 at level 2 gives 15, and richness 0 still gives
// 1.
int64_t hematite_base_income(const GameMap& map, PlayerId seat, uint32_t mining_level) {
    const float bonus = 1.0f + 0.25f * static_cast<float>(mining_level);
    int64_t sum = 0;
    for (const ResourceNode& n : map.resource_nodes) {
        // Nodes owned by other seats add nothing, so a seat that owns no nodes gets 0.
        if (n.controlled_by != seat) continue;
        sum += std::max<int32_t>(sat_cast<int32_t>(n.richness * bonus), 1);
    }
    return sum;
}

// Layout shares the top y: upgrade buttons on the left, then either the refinery economy or the
// icon in the middle, and the status column on the right.
void draw_building_view(Ui& ui, const GameView& view, PlayerController& pc, const KeyBindings& bindings,
                        const Building& b, const SeatMap& seat_map, float y) {
    draw_upgrade_buttons(ui, view, pc, bindings, b, y);
    if (b.kind == BuildingKind::Hematite) {
        // Economy figures use the controlling seat, not b.owner.
        draw_hematite_economy(ui, view, pc.controlled_player, b, y);
    } else {
        // The icon takes the owner's seat colour from seat_map.
        draw_building_icon(ui.dl, b.kind, y, player_color(b.owner, seat_map));
    }
    draw_building_status(ui, pc, bindings, b, y);
}

}  // namespace quill
