// The bottom command panel.
#include "hud/bottom_panel.h"

#include "control/input_frame.h"
#include "control/visibility.h"
#include "core/strprintf.h"
#include "hud/building_panel.h"
#include "hud/hud_style.h"
#include "hud/inspected_panel.h"
#include "hud/unit_details.h"
#include "ui/widgets.h"

namespace quill {
namespace {

// Where the inspected entity stands, looked up as the inspection view does.
std::optional<Position> entity_position(const GameView& view, uint32_t id) {
    // Units, then buildings, then stars, the same order as the inspection view; the first id match
    // wins.
    for (const Unit& u : view.units()) {
        if (u.id == id) return u.pos;
    }
    for (const Building& b : view.buildings()) {
        if (b.id == id) return b.pos;
    }
    for (const Star& s : view.stars()) {
        if (s.id == id) return s.pos;
    }
    return std::nullopt;
}

// Lays out a left box (x 8 to 220), a right box (272 wide, ending 8 px from the right edge) and a
// centre box filling the gap between them. At width 1200 the centre box is 684 px wide.
void draw_panel_frame(Ui& ui, float top) {
    const float w = ui.width;
    fill_rect(ui.dl, 0.0f, top, w, HUD_PANEL_HEIGHT, HUD_PANEL_FILL);
    draw_line(ui.dl, 0.0f, top, w, top, 1.0f, HUD_EDGE);
    fill_rect(ui.dl, 8.0f, top + 8.0f, 212.0f, 144.0f, HUD_BOX_FILL);
    // Narrower than 516 px the centre box has no room left: it is not drawn.
    if (w - 516.0f > 0.0f) fill_rect(ui.dl, 228.0f, top + 8.0f, w - 516.0f, 144.0f, HUD_BOX_FILL);
    // The right box is drawn at any width, even when it overlaps the left box.
    fill_rect(ui.dl, w - 280.0f, top + 8.0f, 272.0f, 144.0f, HUD_BOX_FILL);
}

// Pushes one command per selected unit under the controller's seat. The order is the set's order,
// which the tests show as ascending id.
template <typename Make>
void push_per_unit(PlayerController& pc, Make make) {
    for (const uint32_t id : pc.selected_units) pc.pending.push_back({pc.controlled_player, make(id)});
}

// The stance and spacing shown are those of the first own selected unit in the view's unit order.
// With none found, the buttons show Attack and Normal.
void draw_unit_buttons(Ui& ui, const GameView& view, PlayerController& pc, const KeyBindings& kb, float y) {
    const float r = ui.width - 276.0f;
    UnitStance stance = UnitStance::Attack;
    UnitSpacing spacing = UnitSpacing::Normal;
    for (const Unit& u : view.units()) {
        if (u.owner == pc.controlled_player && pc.selected_units.contains(u.id)) {
            stance = u.stance;
            spacing = u.spacing;
            break;
        }
    }
    const auto key = [&kb](KeyAction a) { return kb.key_label(a); };

    // The three mode buttons exclude one another: Move lights when neither mode is armed and
    // disarms both. Atk Move and Patrol each arm their own mode and clear the other.
    if (draw_button(ui, "Move", key(KeyAction::CancelAttackMove), !pc.attack_move_armed && !pc.patrol_armed, r, y,
                    84.0f, 28.0f)) {
        pc.attack_move_armed = false;
        pc.patrol_armed = false;
    }
    if (draw_button(ui, "Atk Move", key(KeyAction::AttackMove), pc.attack_move_armed, r + 88.0f, y, 84.0f, 28.0f)) {
        pc.attack_move_armed = true;
        pc.patrol_armed = false;
    }
    if (draw_button(ui, "Patrol", key(KeyAction::Patrol), pc.patrol_armed, r + 176.0f, y, 84.0f, 28.0f)) {
        pc.patrol_armed = true;
        pc.attack_move_armed = false;
    }
    // Halt is never drawn as active; it pushes one HaltUnit per selected unit.
    if (draw_button(ui, "Halt", key(KeyAction::Halt), false, r, y + 32.0f, 260.0f, 28.0f))
        push_per_unit(pc, [](uint32_t id) { return Command::HaltUnit{id}; });
    if (draw_button(ui, "Attack Stance", key(KeyAction::AttackStance), stance == UnitStance::Attack, r, y + 64.0f,
                    128.0f, 26.0f))
        push_per_unit(pc, [](uint32_t id) { return Command::SetStance{id, UnitStance::Attack}; });
    if (draw_button(ui, "Defensive", key(KeyAction::DefensiveStance), stance == UnitStance::Defensive, r + 132.0f,
                    y + 64.0f, 128.0f, 26.0f))
        push_per_unit(pc, [](uint32_t id) { return Command::SetStance{id, UnitStance::Defensive}; });
    // Normal Spacing has no key bound, so it gets no key label.
    if (draw_button(ui, "Normal Spacing", std::nullopt, spacing == UnitSpacing::Normal, r, y + 94.0f, 128.0f, 26.0f))
        push_per_unit(pc, [](uint32_t id) { return Command::SetSpacing{id, UnitSpacing::Normal}; });
    if (draw_button(ui, "Tactical", key(KeyAction::TacticalSpacing), spacing == UnitSpacing::Tactical, r + 132.0f,
                    y + 94.0f, 128.0f, 26.0f))
        push_per_unit(pc, [](uint32_t id) { return Command::SetSpacing{id, UnitSpacing::Tactical}; });
}

// Camera keys are joined without separators, giving "WASD" with the default bindings.
void draw_player_help(Ui& ui, const KeyBindings& kb, float top) {
    const auto k = [&kb](KeyAction a) { return kb.key_label(a); };
    draw_text(ui, "No selection", 20.0f, top + 40.0f, 18.0f, HUD_GREY);
    draw_text(ui, "Click units or buildings to select. Drag to box-select.", 236.0f, top + 30.0f, 13.0f, HUD_GREY);
    draw_text(ui, "Ctrl+0-9: assign group  0-9: recall (2x: camera)", 236.0f, top + 50.0f, 14.0f, HUD_GREY);
    const std::string help = k(KeyAction::CameraUp) + k(KeyAction::CameraLeft) + k(KeyAction::CameraDown) +
                             k(KeyAction::CameraRight) + ": pan  Scroll: zoom  " + k(KeyAction::Pause) +
                             ": pause  " + k(KeyAction::SpeedUp) + "/" + k(KeyAction::SpeedDown) + ": speed  " +
                             k(KeyAction::Restart) + ": restart  Esc: menu";
    draw_text(ui, help, 236.0f, top + 68.0f, 14.0f, HUD_GREY);
}

// The viewer help joins camera keys with slashes and leaves out the menu and group hints.
void draw_spectator_help(Ui& ui, const KeyBindings& kb, float top) {
    const auto k = [&kb](KeyAction a) { return kb.key_label(a); };
    draw_text(ui, "Spectator Mode", 70.0f, top + 40.0f, 18.0f, HUD_GREY);
    const std::string help = k(KeyAction::CameraUp) + "/" + k(KeyAction::CameraLeft) + "/" +
                             k(KeyAction::CameraDown) + "/" + k(KeyAction::CameraRight) + ": pan  Scroll: zoom  " +
                             k(KeyAction::Pause) + ": pause  " + k(KeyAction::SpeedUp) + "/" +
                             k(KeyAction::SpeedDown) + ": speed  " + k(KeyAction::Restart) + ": restart";
    draw_text(ui, help, 236.0f, top + 40.0f, 14.0f, HUD_GREY);
}

}  // namespace

// A viewer gets read-only panels and no buttons. A player gets, in order of priority, the own
// selected building, the selected units with their buttons, a visible inspected entity, or the
// help text.
void draw_bottom_hud(Ui& ui, const GameView& view, PlayerController& pc, const KeyBindings& bindings,
                     std::span<const uint8_t> vis, const SeatMap& seat_map, std::span<const std::string> player_names) {
    const float top = ui.height - HUD_PANEL_HEIGHT;
    const float y = top + 12.0f;
    // Eight pixels narrower than the centre box drawn by draw_panel_frame (width - 516).
    const float centre_width = ui.width - 524.0f;
    draw_panel_frame(ui, top);

    // Without a local human, selected_building is never shown and the inspected entity is drawn
    // without a fog check.
    const bool human = any_local_human(pc);
    if (!human) {
        // A viewer's unit panel comes with no buttons, so nothing this branch draws can push a
        // command.
        if (!pc.selected_units.empty()) {
            draw_unit_info_panel(ui, view, pc, y);
            draw_unit_center_panel(ui, view, pc, seat_map, y, centre_width);
        } else if (pc.inspected) {
            draw_inspected_hud(ui, view, *pc.inspected, player_names, y);
        } else {
            draw_spectator_help(ui, bindings, top);
        }
        return;
    }

    // When the lookup finds no own building (removed, or owned by another seat), only the frame is
    // drawn; the selection itself is left as it is.
    if (pc.selected_building) {
        if (const Building* b = find_own_building(view, pc.controlled_player, *pc.selected_building))
            draw_building_view(ui, view, pc, bindings, *b, seat_map, y);
    } else if (!pc.selected_units.empty()) {
        draw_unit_info_panel(ui, view, pc, y);
        draw_unit_center_panel(ui, view, pc, seat_map, y, centre_width);
        draw_unit_buttons(ui, view, pc, bindings, y);
    } else if (pc.inspected) {
        // An entity that is not found, or that stands in a cell not visible to the player, draws
        // nothing at all.
        const std::optional<Position> at = entity_position(view, *pc.inspected);
        if (at && point_visible(vis, view.map(), *at)) draw_inspected_hud(ui, view, *pc.inspected, player_names, y);
    } else {
        draw_player_help(ui, bindings, top);
    }
}

}  // namespace quill
