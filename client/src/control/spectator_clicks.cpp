// A viewer's left-button inspection and one-owner box selection.
#include "control/spectator_clicks.h"

#include <algorithm>
#include <vector>

#include "control/picking.h"

namespace quill {
namespace {

// Units of one owner found inside the box; ids are appended in the order the view lists the units.
struct OwnerGroup {
    PlayerId owner = 0;
    std::vector<uint32_t> ids;
};

// Offers every building, then every unit, then every star to one NearestPick, each kind with its
// own radius from the current zoom, so a zoomed-out camera reaches farther in world units. The
// offer order is the same as the header's preference on ties.
void inspect_click(const GameView& view, PlayerController& pc, const Camera& cam, Position w) {
    const float z = cam.zoom;
    NearestPick pick{w};
    const float building_r = building_pick_radius(z);
    for (const Building& b : view.buildings()) pick.offer(b.id, b.pos, building_r);
    const float unit_r = unit_pick_radius(z);
    for (const Unit& u : view.units()) pick.offer(u.id, u.pos, unit_r);
    const float star_r = star_pick_radius(z);
    for (const Star& s : view.stars()) pick.offer(s.id, s.pos, star_r);
    // Any earlier selection goes first, so a click leaves only the inspection; when nothing is in
    // reach the result is pick.id(), which the tests show as empty.
    clear_selection(pc);
    pc.inspected = pick.id();
}

// Groups in the order their owner was first met; on equal counts the later group wins.
void select_largest_owner_group(const GameView& view, PlayerController& pc, const Camera& cam, ScreenPoint a,
                                ScreenPoint b, float sw, float sh) {
    // Normalised corners give the same box whichever way the drag ran; the containment test below
    // includes the edges.
    const float left = std::min(a.x, b.x), right = std::max(a.x, b.x);
    const float top = std::min(a.y, b.y), bottom = std::max(a.y, b.y);
    std::vector<OwnerGroup> groups;
    for (const Unit& u : view.units()) {
        // The test is done in screen space, so the box holds exactly the units the viewer saw
        // inside the rubber band.
        const ScreenPoint s = world_to_screen(cam, u.pos, sw, sh);
        if (!(s.x >= left && s.x <= right && s.y >= top && s.y <= bottom)) continue;
        // Linear search over the groups found so far; a new owner is appended at the end, which
        // keeps groups in first-met order.
        auto it = std::find_if(groups.begin(), groups.end(), [&](const OwnerGroup& g) { return g.owner == u.owner; });
        if (it == groups.end()) it = groups.insert(groups.end(), OwnerGroup{u.owner, {}});
        it->ids.push_back(u.id);
    }
    // Cleared even when the box catches no unit, so an empty box drops the old selection and
    // leaves nothing selected.
    clear_selection(pc);
    const OwnerGroup* largest = nullptr;
    // The >= lets a later group replace an equal one: red 3 met first and blue 3 met second end
    // with blue selected, while red 4 and blue 3 keep red.
    for (const OwnerGroup& g : groups)
        if (largest == nullptr || g.ids.size() >= largest->ids.size()) largest = &g;
    if (largest != nullptr) pc.selected_units = {largest->ids.begin(), largest->ids.end()};
}

}  // namespace

// One press/release pair per gesture; drag_start carries the press position across frames until
// the release.
void handle_spectator_clicks(const GameView& view, PlayerController& pc, const Camera& cam, const Ui& ui) {
    const ScreenPoint m{ui.input.mouse_x, ui.input.mouse_y};
    // Only a press inside the view band arms a gesture, so a press on the top bar or the panel
    // starts nothing.
    if (mouse_pressed(ui.input, MouseButton::Left) && in_view_band(m.y, ui.height)) pc.drag_start = {m.x, m.y};
    if (!mouse_released(ui.input, MouseButton::Left)) return;
    // Copied before the reset so every release ends the drag, including one that goes on to do
    // nothing.
    const auto start = pc.drag_start;
    pc.drag_start.reset();
    // A release without an armed press, or one outside the view band, changes no selection or
    // inspection.
    if (!start || !in_view_band(m.y, ui.height)) return;
    const ScreenPoint from{start->first, start->second};
    const float dx = m.x - from.x;
    const float dy = m.y - from.y;
    // Squared distance against 5 px: a release 3 px right and 4 px down gives 9 + 16 = 25, which
    // is not below 25, so it is a box, not a click.
    if (dx * dx + dy * dy < 5.0f * 5.0f)
        inspect_click(view, pc, cam, screen_to_world(cam, m, ui.width, ui.height));
    else
        select_largest_owner_group(view, pc, cam, from, m, ui.width, ui.height);
}

}  // namespace quill
