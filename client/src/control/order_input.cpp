// Orders from keys and mouse: building keys, armed modes, unit order keys and the right button.
#include "control/order_input.h"

#include <vector>

#include "control/picking.h"
#include "control/upgrade_slots.h"
#include "control/visibility.h"

namespace quill {
namespace {

// Slot i of a building answers to the i-th key here; handle_building_keys indexes this array and
// upgrade_flash with the same slot number.
constexpr std::array<KeyAction, UPGRADE_SLOT_COUNT> UPGRADE_KEYS{KeyAction::Upgrade0, KeyAction::Upgrade1,
                                                                  KeyAction::Upgrade2, KeyAction::Upgrade3};

// Every command is tagged with the controlled seat and appended to pending, so the pending order
// is the order of these calls.
void push(InputFrame& f, Command c) { f.pc.pending.push_back(PlayerCommand{f.player(), std::move(c)}); }

// selected_units iterates in ascending id, so group orders list ids that way, whatever order the
// view holds the units in.
std::vector<uint32_t> selected_ids(const PlayerController& pc) {
    return {pc.selected_units.begin(), pc.selected_units.end()};
}

// The selected ids that are living own Catapults, in the selection's (id) order.
std::vector<uint32_t> selected_catapult_ids(const InputFrame& f) {
    std::set<uint32_t> catapults;
    for (const Unit& u : f.view.units())
        if (u.owner == f.player() && u.unit_type == UnitType::Catapult && f.pc.selected_units.contains(u.id))
            catapults.insert(u.id);
    return {catapults.begin(), catapults.end()};
}

Position order_target(const InputFrame& f, ScreenPoint at) { return clamp_to_world(f.to_world(at)); }

void mark(PlayerController& pc, Position t, bool attack) {
    pc.click_marker = ClickMarker{t, CLICK_MARKER_SECONDS, attack};
}

// Tactical unless a selected own unit already is, so one key toggles the whole selection.
UnitSpacing toggled_spacing(const InputFrame& f) {
    // For example, a selection that is Normal, Tactical, Normal returns Normal at the second unit;
    // another seat's Tactical unit is skipped by the owner test.
    for (const Unit& u : f.view.units())
        if (u.owner == f.player() && u.spacing == UnitSpacing::Tactical && f.pc.selected_units.contains(u.id))
            return UnitSpacing::Normal;
    return UnitSpacing::Tactical;
}

// The right click's target: another seat's unit, then building, then a star, nearest wins and
// earlier lists keep ties. Fog is not considered: what was seen can still be attacked.
std::optional<uint32_t> pick_order_target(const InputFrame& f, Position t) {
    const float z = f.cam.zoom;
    NearestPick pick{t};
    for (const Unit& u : f.view.units())
        if (u.owner != f.player()) pick.offer(u.id, u.pos, unit_pick_radius(z));
    for (const Building& b : f.view.buildings())
        if (b.owner != f.player()) pick.offer(b.id, b.pos, building_pick_radius(z));
    // Stars are offered without an owner check, and they use the order radius rather than the
    // hover radius star_pick_radius.
    for (const Star& s : f.view.stars()) pick.offer(s.id, s.pos, star_order_pick_radius(z));
    return pick.id();
}

// Only entities the seat can see count, unlike the right-click pick: the red cross must not
// reveal what stands in fog. The first hit in list order decides; nearness does not matter.
bool hovers_visible_enemy(const InputFrame& f, Position w) {
    const float z = f.cam.zoom;
    const GameMap& map = f.view.map();
    // Visibility is tested at the entity's position, not the cursor's, in the seat's own grid; an
    // empty grid makes nothing visible.
    const std::span<const uint8_t> vis = f.view.vis_for_player(f.player());
    const auto hovered = [&](Position pos, float radius) {
        return dist_sq(pos, w) <= radius * radius && point_visible(vis, map, pos);
    };
    const float unit_r = unit_pick_radius(z);
    for (const Unit& u : f.view.units())
        if (u.owner != f.player() && hovered(u.pos, unit_r)) return true;
    const float building_r = building_pick_radius(z);
    for (const Building& b : f.view.buildings())
        if (b.owner != f.player() && hovered(b.pos, building_r)) return true;
    const float star_r = star_pick_radius(z);
    for (const Star& s : f.view.stars())
        if (hovered(s.pos, star_r)) return true;
    return false;
}

}  // namespace

// Nothing happens unless the selected id names a building of this seat in the view, so another
// seat's building or one gone from the view takes no keys.
void handle_building_keys(InputFrame& f) {
    if (!f.pc.selected_building) return;
    const Building* b = find_own_building(f.view, f.player(), *f.pc.selected_building);
    if (b == nullptr) return;
    // The command asks for the opposite of the current spawn_active; kinds that are not production
    // buildings ignore the key.
    if (f.pressed(KeyAction::ToggleSpawn) && is_production_building(b->kind))
        push(f, Command::ToggleSpawn{b->id, !b->spawn_active});
    // One reading for every slot: two slots pressed together both compare against it.
    const int64_t resources = f.view.player_resources(f.player());
    for (std::size_t slot = 0; slot < UPGRADE_SLOT_COUNT; ++slot) {
        if (!f.pressed(UPGRADE_KEYS[slot])) continue;
        const std::optional<UpgradeType> upgrade = upgrade_in_slot(b->kind, slot);
        // A slot with no upgrade for this kind neither sends a command nor flashes.
        if (!upgrade) continue;
        const uint32_t level = b->levels[static_cast<std::size_t>(*upgrade)];
        // The level of that upgrade picks its cost. Nothing is deducted locally, so a slot short
        // by even one flashes, and every affordable slot sends.
        if (resources < upgrade_input_cost(*upgrade, level))
            f.pc.upgrade_flash[slot] = UPGRADE_FLASH_SECONDS;
        else
            push(f, Command::Upgrade{b->id, *upgrade});
    }
}

// The checks run in this order, so when several keys are pressed in one frame the later ones win;
// AttackMove and Patrol together leave only patrol armed.
void handle_arming_keys(InputFrame& f) {
    PlayerController& pc = f.pc;
    const bool any = !pc.selected_units.empty();
    if (f.pressed(KeyAction::AttackMove) && any) {
        pc.attack_move_armed = true;
        pc.patrol_armed = false;
        pc.attack_ground_armed = false;
    }
    if (f.pressed(KeyAction::CancelAttackMove)) {
        pc.attack_move_armed = false;
        pc.patrol_armed = false;
        pc.attack_ground_armed = false;
    }
    // AttackGround toggles only while the selection holds an own Catapult, and turning it on or
    // off both clear the other two modes; Patrol below leaves attack-ground as it was.
    if (f.pressed(KeyAction::AttackGround) && any && !selected_catapult_ids(f).empty()) {
        pc.attack_ground_armed = !pc.attack_ground_armed;
        pc.attack_move_armed = false;
        pc.patrol_armed = false;
    }
    if (f.pressed(KeyAction::Patrol) && any) {
        pc.patrol_armed = true;
        pc.attack_move_armed = false;
    }
}

void handle_unit_order_keys(InputFrame& f) {
    const PlayerController& pc = f.pc;
    if (pc.selected_units.empty()) return;
    // Halt is one group command; stance and spacing go out as one command per unit, in id order.
    if (f.pressed(KeyAction::Halt)) push(f, Command::HaltGroup{selected_ids(pc)});
    if (f.pressed(KeyAction::AttackStance))
        for (uint32_t id : pc.selected_units) push(f, Command::SetStance{id, UnitStance::Attack});
    if (f.pressed(KeyAction::DefensiveStance))
        for (uint32_t id : pc.selected_units) push(f, Command::SetStance{id, UnitStance::Defensive});
    if (f.pressed(KeyAction::TacticalSpacing)) {
        // Computed once, so every selected unit receives the same value.
        const UnitSpacing spacing = toggled_spacing(f);
        for (uint32_t id : pc.selected_units) push(f, Command::SetSpacing{id, spacing});
    }
}

void issue_patrol(InputFrame& f, ScreenPoint at) {
    const Position t = order_target(f, at);
    for (uint32_t id : f.pc.selected_units) push(f, Command::Patrol{id, t});
    mark(f.pc, t, false);
    f.pc.patrol_armed = false;
}

void issue_attack_move(InputFrame& f, ScreenPoint at) {
    const Position t = order_target(f, at);
    push(f, Command::AttackMoveGroup{selected_ids(f.pc), t});
    mark(f.pc, t, false);
    f.pc.attack_move_armed = false;
}

void handle_right_button(InputFrame& f) {
    PlayerController& pc = f.pc;
    const ScreenPoint m = f.mouse();
    // The early return keeps the armed modes: a right press outside the band or without a
    // selection changes nothing.
    if (!mouse_pressed(f.ui.input, MouseButton::Right) || !in_view_band(m.y, f.ui.height)) return;
    if (pc.selected_units.empty()) return;
    const Position t = order_target(f, m);
    const bool attack_move_held = f.held(KeyAction::AttackMove);
    const std::optional<uint32_t> target = pick_order_target(f, t);
    // Attack-ground takes precedence over any picked target. With no selected own Catapult nothing
    // is sent, yet the mode is dropped and an attack marker is still shown.
    if (pc.attack_ground_armed) {
        std::vector<uint32_t> catapults = selected_catapult_ids(f);
        if (!catapults.empty()) push(f, Command::AttackGround{std::move(catapults), t});
        pc.attack_ground_armed = false;
        mark(pc, t, true);
    } else if (target) {
        for (uint32_t id : pc.selected_units) push(f, Command::AttackUnit{id, *target});
        pc.focus_fire = FocusFire{*target, FOCUS_FIRE_SECONDS};
        mark(pc, t, true);
    } else if (attack_move_held || pc.attack_move_armed) {
        push(f, Command::AttackMoveGroup{selected_ids(pc), t});
        mark(pc, t, false);
    } else {
        push(f, Command::MoveGroup{selected_ids(pc), t});
        mark(pc, t, false);
    }
    // Every branch ends with attack-move and patrol disarmed, so a right click while patrol is
    // armed becomes a plain move.
    pc.attack_move_armed = false;
    pc.patrol_armed = false;
}

void update_hover_flag(InputFrame& f) {
    const ScreenPoint m = f.mouse();
    // Recomputed on every call, so a stale true is cleared; short-circuiting skips the world
    // conversion when nothing is selected or the cursor is outside the band.
    f.pc.hover_enemy =
        !f.pc.selected_units.empty() && in_view_band(m.y, f.ui.height) && hovers_visible_enemy(f, f.to_world(m));
}

void handle_jump_to_base(InputFrame& f) {
    if (!f.pressed(KeyAction::JumpToOwnBase)) return;
    // With no own base position the camera stays put; this step does not clamp the new position.
    if (const std::optional<Position> base = f.view.base_centroid(f.player())) {
        f.cam.x = base->x;
        f.cam.y = base->y;
    }
}

}  // namespace quill
