// The spectator's free camera over the whole map and its left-button selection and inspection.
#include "spectator/spectator_camera.h"

#include <algorithm>
#include <cmath>

#include "control/picking.h"
#include "sim/match_script.h"

namespace quill {

namespace {

// Either the action's bound key or the fixed arrow key pans, so the arrows keep working when the
// camera actions are rebound.
bool held(const Ui& ui, const KeyBindings& bindings, KeyAction action, Key arrow) {
    return action_down(ui, bindings, action) || key_down(ui, arrow);
}

}  // namespace

// The view band is the window less the bet panel's width and less the top bar and bottom panel's
// height; the tighter axis wins. At 1200 x 800 that is min(890, 608) / 2500 = 0.2432, bound by
// height.
float spectator_fit_zoom(float w, float h) {
    const float across = (w - BET_PANEL_WIDTH) / MATCH_WORLD_SIZE;
    const float down = (h - TOP_BAR_HEIGHT - BOTTOM_PANEL_HEIGHT) / MATCH_WORLD_SIZE;
    const float fit = std::fmin(across, down);  // fmin ignores a NaN operand
    // Written as a negated >= so that a NaN fit, left when both operands are NaN, also falls to
    // the floor. So does a negative fit, such as the one a window narrower than the panel gives.
    if (!(fit >= FIT_ZOOM_FLOOR)) return FIT_ZOOM_FLOOR;
    return fit;
}

void update_spectator_camera(Camera& cam, const Ui& ui, const KeyBindings& bindings, float dt) {
    const float w = ui.width;
    const float h = ui.height;
    const float mx = ui.input.mouse_x;
    const float my = ui.input.mouse_y;
    // The pan is divided by zoom so its screen speed stays the same: dt 0.1 at zoom 0.5 moves 100
    // world units.
    const float v = dt * CAMERA_PAN_PIXELS_PER_SECOND / cam.zoom;
    if (held(ui, bindings, KeyAction::CameraUp, Key::Up) || my < EDGE_SCROLL_PX) cam.y -= v;
    if (held(ui, bindings, KeyAction::CameraDown, Key::Down) || my > h - EDGE_SCROLL_PX) cam.y += v;
    if (held(ui, bindings, KeyAction::CameraLeft, Key::Left) || mx < EDGE_SCROLL_PX) cam.x -= v;
    // The right edge zone starts 8 px left of the bet panel and runs across all of it. At width
    // 1200, any x above 882 pans right, including a cursor deep inside the panel.
    if (held(ui, bindings, KeyAction::CameraRight, Key::Right) || mx > w - BET_PANEL_WIDTH - EDGE_SCROLL_PX) cam.x += v;
    if (ui.input.wheel_y > 0.0f || action_pressed(ui, bindings, KeyAction::ZoomIn)) {
        cam.zoom = std::min(cam.zoom * 1.1f, MAX_ZOOM);
    }
    // The lower bound is recomputed from the current window size each call. If both zoom
    // directions fire in one frame, the zoom-in is applied first and the zoom-out second.
    if (ui.input.wheel_y < 0.0f || action_pressed(ui, bindings, KeyAction::ZoomOut)) {
        cam.zoom = std::max(cam.zoom * 0.9f, spectator_fit_zoom(w, h));
    }
    clamp_camera(cam);
}

void handle_spectator_mouse(PlayerController& pc, const Camera& cam, const GameView& view, const Ui& ui) {
    const float w = ui.width;
    const float h = ui.height;
    const float mx = ui.input.mouse_x;
    const float my = ui.input.mouse_y;
    // A press counts only inside the view band, strictly between the two bars. Elsewhere
    // drag_start is left as it was.
    if (mouse_pressed(ui, MouseButton::Left) && mx < w - BET_PANEL_WIDTH && my > TOP_BAR_HEIGHT &&
        my < h - BOTTOM_PANEL_HEIGHT) {
        pc.drag_start = std::pair{mx, my};
    }
    // Without a press recorded in the band, a release does nothing, so clicking the panels keeps
    // the current inspection and selection.
    if (!mouse_released(ui.input, MouseButton::Left) || !pc.drag_start) return;
    const auto [sx, sy] = *pc.drag_start;
    pc.drag_start.reset();
    // Every completed drag clears the selection and the inspection first, so a click or box that
    // hits nothing leaves both empty.
    pc.selected_units.clear();
    pc.inspected.reset();

    const float dx = mx - sx;
    const float dy = my - sy;
    if (std::sqrt(dx * dx + dy * dy) < CLICK_DRAG_PX) {
        const Position at = screen_to_world(cam, {mx, my}, w, h);
        // The pick radius is 10 screen pixels in world units, raised to each kind's minimum. At
        // zoom 1 the radii are 10 for units, 25 for buildings and 36 for stars; dead entities are
        // never offered.
        const float r = 10.0f / cam.zoom;
        NearestPick pick(at);
        for (const Unit& u : view.units()) {
            if (u.hp >= 1) pick.offer(u.id, u.pos, std::max(r, 5.0f));
        }
        for (const Building& b : view.buildings()) {
            if (b.hp >= 1) pick.offer(b.id, b.pos, std::max(r, 25.0f));
        }
        for (const Star& s : view.stars()) {
            if (s.hp >= 1) pick.offer(s.id, s.pos, std::max(r, 36.0f));
        }
        pc.inspected = pick.id();
        return;
    }
    // The corners are ordered so that the drag direction does not matter. Only the press was
    // checked, so the release may lie over a panel.
    const float left = std::min(sx, mx);
    const float right = std::max(sx, mx);
    const float top = std::min(sy, my);
    const float bottom = std::max(sy, my);
    for (const Unit& u : view.units()) {
        if (u.hp < 1) continue;
        // Containment is tested in screen space with inclusive edges, for the units of every
        // owner.
        const ScreenPoint p = world_to_screen(cam, u.pos, w, h);
        if (p.x >= left && p.x <= right && p.y >= top && p.y <= bottom) pc.selected_units.insert(u.id);
    }
}

}  // namespace quill
