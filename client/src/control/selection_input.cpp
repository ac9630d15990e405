// Control groups, building shortcuts and left-button selection.
#include "control/selection_input.h"

#include <algorithm>
#include <array>

#include "control/order_input.h"
#include "control/picking.h"

namespace quill {
namespace {

// The comparison is a strict <, so taps exactly 0.4 s apart are not a double tap.
constexpr double DOUBLE_TAP_SECONDS = 0.4;
// This limit is also strict: a second click exactly 0.35 s after the first is a plain click.
constexpr double DOUBLE_CLICK_SECONDS = 0.35;
// The drag length is compared squared, so no square root is needed. A 3 by 4 px drag gives 9 + 16
// = 25 and makes a box; 3 by 3.9 gives 24.21 and stays a click.
constexpr float BOX_MIN_DRAG_SQ = 5.0f * 5.0f;

// A second recall of the same group within 0.4 s centres the camera and forgets the recall, so a
// third press records a fresh one instead of centring again.
bool double_tapped(PlayerController& pc, uint8_t group, double now) {
    const std::optional<GroupRecall>& last = pc.last_group_recall;
    // A recall of any other digit in between overwrites the record, which breaks the pair.
    if (last && last->group == group && now - last->time < DOUBLE_TAP_SECONDS) {
        pc.last_group_recall.reset();
        return true;
    }
    pc.last_group_recall = GroupRecall{group, now};
    return false;
}

void assign_group(InputFrame& f, uint8_t d) {
    PlayerController& pc = f.pc;
    // A selected building takes precedence, and the group then holds its id alone. With neither a
    // building nor units selected, the group keeps what it had.
    if (pc.selected_building) {
        pc.control_groups[d] = {*pc.selected_building};
        pc.group_is_building[d] = true;
    } else if (!pc.selected_units.empty()) {
        pc.control_groups[d] = pc.selected_units;
        pc.group_is_building[d] = false;
    }
}

void recall_building_group(InputFrame& f, uint8_t d) {
    PlayerController& pc = f.pc;
    // Building groups hold one id, and reading begin() is valid because the caller skips empty
    // groups. A building that is gone or owned by another seat empties the group and returns
    // before double_tapped, so last_group_recall is left unchanged.
    const Building* b = find_own_building(f.view, f.player(), *pc.control_groups[d].begin());
    if (b == nullptr) {
        pc.control_groups[d].clear();
        return;
    }
    // A single tap leaves the camera where it is; the building is selected either way.
    if (double_tapped(pc, d, f.now)) {
        f.cam.x = b->pos.x;
        f.cam.y = b->pos.y;
    }
    select_building(pc, b->id);
}

void recall_unit_group(InputFrame& f, uint8_t d) {
    PlayerController& pc = f.pc;
    const std::set<uint32_t>& group = pc.control_groups[d];
    std::set<uint32_t> living;
    float sum_x = 0.0f;
    float sum_y = 0.0f;
    for (const Unit& u : f.view.units()) {
        // The loop walks the view's units, not the group, so members that died or changed hands
        // drop out, and the group is rewritten with the survivors.
        if (u.owner != f.player() || !group.contains(u.id)) continue;
        if (!living.insert(u.id).second) continue;  // an id listed twice counts once
        sum_x += u.pos.x;
        sum_y += u.pos.y;
    }
    pc.control_groups[d] = living;
    // When every member is gone, the group stays empty and the selection, camera and recall record
    // are untouched.
    if (living.empty()) return;
    if (double_tapped(pc, d, f.now)) {
        // The camera goes to the mean position: units at (100, 200) and (300, 400) give (200,
        // 300).
        const float count = static_cast<float>(living.size());
        f.cam.x = sum_x / count;
        f.cam.y = sum_y / count;
    }
    // Only the building and the unit selection change; armed modes and inspected keep their
    // values.
    pc.selected_building.reset();
    pc.selected_units = std::move(living);
    pc.manual_selection = true;
}

// The test is inclusive on all four edges and works for corners in either order. A NaN coordinate
// fails every comparison, so such a point is never inside.
bool in_box(ScreenPoint p, ScreenPoint a, ScreenPoint b) {
    return p.x >= std::min(a.x, b.x) && p.x <= std::max(a.x, b.x) && p.y >= std::min(a.y, b.y) &&
           p.y <= std::max(a.y, b.y);
}

void box_select(InputFrame& f, ScreenPoint a, ScreenPoint b, bool shift) {
    PlayerController& pc = f.pc;
    pc.selected_building.reset();
    pc.inspected.reset();
    // Shift keeps the current units and adds to them. The building and the inspection are cleared
    // either way.
    if (!shift) pc.selected_units.clear();
    for (const Unit& u : f.view.units())
        if (u.owner == f.player() && in_box(f.to_screen(u.pos), a, b)) pc.selected_units.insert(u.id);
    // Only a plain box that caught no own unit inspects something: the first other seat's unit in
    // view order, otherwise the first star. Buildings are never considered here.
    if (!shift && pc.selected_units.empty()) {
        for (const Unit& u : f.view.units()) {
            if (u.owner != f.player() && in_box(f.to_screen(u.pos), a, b)) {
                pc.inspected = u.id;
                break;
            }
        }
        if (!pc.inspected) {
            for (const Star& s : f.view.stars()) {
                if (in_box(f.to_screen(s.pos), a, b)) {
                    pc.inspected = s.id;
                    break;
                }
            }
        }
    }
    // This is set even when the box caught nothing, which leaves an empty manual selection.
    pc.manual_selection = true;
}

// Own units of one type whose screen position lies anywhere in the window, panels included.
void select_type_on_screen(InputFrame& f, UnitType type) {
    PlayerController& pc = f.pc;
    pc.selected_units.clear();
    for (const Unit& u : f.view.units()) {
        if (u.owner != f.player() || u.unit_type != type) continue;
        const ScreenPoint s = f.to_screen(u.pos);
        if (s.x >= 0.0f && s.x <= f.ui.width && s.y >= 0.0f && s.y <= f.ui.height) pc.selected_units.insert(u.id);
    }
}

void click_own_unit(InputFrame& f, const Unit& u, bool shift) {
    PlayerController& pc = f.pc;
    pc.selected_building.reset();
    // The branch order decides the meaning. Ctrl alone removes the unit; a quick second click on
    // the same type selects that type; any Shift, Ctrl+Shift included, toggles; otherwise the unit
    // alone is selected.
    if (f.ctrl && !shift) {
        pc.selected_units.erase(u.id);
    } else if (!shift && f.now - pc.last_click_time < DOUBLE_CLICK_SECONDS && pc.last_click_type == u.unit_type) {
        select_type_on_screen(f, u.unit_type);
    } else if (shift) {
        if (!pc.selected_units.erase(u.id)) pc.selected_units.insert(u.id);
    } else {
        pc.selected_units = {u.id};
    }
    // Every own-unit click records its time and type, so the next click is measured against this
    // one.
    pc.last_click_time = f.now;
    pc.last_click_type = u.unit_type;
    pc.manual_selection = true;
    pc.inspected.reset();
}

// Nothing own under the cursor: the nearest other unit, other building or star is inspected.
void inspect_at(InputFrame& f, Position w) {
    const float z = f.cam.zoom;
    NearestPick pick{w};
    // Candidates are offered as units, then buildings, then stars, each with a zoom-dependent
    // radius. On equal distance, the tests expect the earlier offer to stay.
    for (const Unit& u : f.view.units())
        if (u.owner != f.player()) pick.offer(u.id, u.pos, unit_pick_radius(z));
    for (const Building& b : f.view.buildings())
        if (b.owner != f.player()) pick.offer(b.id, b.pos, building_pick_radius(z));
    for (const Star& s : f.view.stars()) pick.offer(s.id, s.pos, star_pick_radius(z));
    PlayerController& pc = f.pc;
    // Clicking away from own things clears the selection and disarms both modes even when nothing
    // is in reach.
    pc.selected_units.clear();
    pc.selected_building.reset();
    pc.last_click_type.reset();
    pc.attack_move_armed = false;
    pc.patrol_armed = false;
    pc.manual_selection = true;
    pc.inspected = pick.id();
}

void click_select(InputFrame& f, ScreenPoint at, bool shift) {
    const Position w = f.to_world(at);
    const float z = f.cam.zoom;
    NearestPick building_pick{w};
    // Own buildings are tried first, with their own radius, and they win over any own unit, even a
    // nearer one.
    for (const Building& b : f.view.buildings())
        if (b.owner == f.player()) building_pick.offer(b.id, b.pos, own_building_click_radius(z));
    if (building_pick.found) {
        select_building(f.pc, building_pick.best_id);
        // Forgetting the type keeps the next unit click from counting as a double click.
        f.pc.last_click_type.reset();
        return;
    }
    const Unit* hit = nullptr;
    NearestPick unit_pick{w};
    for (const Unit& u : f.view.units())
        if (u.owner == f.player() && unit_pick.offer(u.id, u.pos, unit_pick_radius(z))) hit = &u;
    if (hit != nullptr) {
        click_own_unit(f, *hit, shift);
        return;
    }
    // A Shift click that hits nothing own keeps both the selection and the inspection.
    if (shift) return;
    inspect_at(f, w);
}

}  // namespace

void select_building(PlayerController& pc, uint32_t building_id) {
    pc.selected_units.clear();
    // The unit selection paths in this file set this flag to true; a building selection sets it to
    // false.
    pc.manual_selection = false;
    pc.selected_building = building_id;
    pc.attack_move_armed = false;
    pc.patrol_armed = false;
    pc.inspected.reset();
}

void handle_control_groups(InputFrame& f) {
    for (uint8_t d = 0; d < 10; ++d) {
        // This relies on Digit0 to Digit9 being consecutive values of Key.
        const Key key = static_cast<Key>(static_cast<uint16_t>(Key::Digit0) + d);
        if (!key_pressed(f.ui.input, key)) continue;
        if (f.ctrl) {
            assign_group(f, d);
        } else if (!f.pc.control_groups[d].empty()) {
            if (f.pc.group_is_building[d])
                recall_building_group(f, d);
            else
                recall_unit_group(f, d);
        }
    }
}

void handle_building_shortcuts(InputFrame& f) {
    if (!shift_down(f.ui.input) || f.ctrl) return;
    static constexpr std::array<std::pair<Key, BuildingKind>, 4> SHORTCUTS{{
        {Key::Digit1, BuildingKind::Hematite},
        {Key::Digit2, BuildingKind::Squarracks},
        {Key::Digit3, BuildingKind::Triables},
        {Key::Digit4, BuildingKind::Circhery},
    }};
    for (const auto& [key, kind] : SHORTCUTS) {
        if (!key_pressed(f.ui.input, key)) continue;
        // The first own building of that kind in view order wins; other seats' buildings listed
        // before it are skipped.
        for (const Building& b : f.view.buildings()) {
            if (b.owner != f.player() || b.kind != kind) continue;
            select_building(f.pc, b.id);
            f.cam.x = b.pos.x;
            f.cam.y = b.pos.y;
            break;
        }
        // Keys are tried in table order, 1 to 4, not in the order they were pressed.
        return;  // only the first pressed key counts, found or not
    }
}

void handle_left_button(InputFrame& f) {
    PlayerController& pc = f.pc;
    const ScreenPoint m = f.mouse();
    // A press outside the band leaves drag_start empty, so the later release selects nothing.
    if (mouse_pressed(f.ui.input, MouseButton::Left) && in_view_band(m.y, f.ui.height)) pc.drag_start = {m.x, m.y};
    if (!mouse_released(f.ui.input, MouseButton::Left)) return;
    const auto start = pc.drag_start;
    // drag_start is cleared on every release, even one that then does nothing, so an old start
    // never carries into a later release.
    pc.drag_start.reset();
    if (!start || !in_view_band(m.y, f.ui.height)) return;
    const bool shift = shift_down(f.ui.input);
    // Armed modes need a selection; with none, the release falls through to a click whose inspect
    // path disarms them. Patrol is checked first, so it wins when both modes are armed.
    if (pc.patrol_armed && !pc.selected_units.empty()) {
        issue_patrol(f, m);
        return;
    }
    if (pc.attack_move_armed && !pc.selected_units.empty()) {
        issue_attack_move(f, m);
        return;
    }
    const ScreenPoint from{start->first, start->second};
    const float dx = m.x - from.x;
    const float dy = m.y - from.y;
    if (dx * dx + dy * dy >= BOX_MIN_DRAG_SQ)
        box_select(f, from, m, shift);
    else
        click_select(f, m, shift);
}

}  // namespace quill
