// The local match screen's global keys.
#include "local/match_keys.h"

#include <algorithm>

#include "control/player_controller.h"
#include "local/match_end.h"
#include "local/match_stepping.h"

namespace quill {
namespace {

// Runs only when neither the pause menu nor a betting round is open. The arrow keys pan alongside
// the bindings. Zoom-in, then zoom-out, then ResetZoom run in that order, so a reset wins over the
// wheel in the same frame; clamp_camera runs last.
void camera_and_run_keys(InGameState& s, const KeyBindings& kb, const Ui& ui) {
    Camera& cam = s.camera;
    pan_camera(cam, action_down(ui, kb, KeyAction::CameraUp) || key_down(ui, Key::Up),
               action_down(ui, kb, KeyAction::CameraDown) || key_down(ui, Key::Down),
               action_down(ui, kb, KeyAction::CameraLeft) || key_down(ui, Key::Left),
               action_down(ui, kb, KeyAction::CameraRight) || key_down(ui, Key::Right), ui.frame_time);
    if (ui.input.wheel_y > 0.0f || action_pressed(ui, kb, KeyAction::ZoomIn)) zoom_camera_in(cam);
    if (ui.input.wheel_y < 0.0f || action_pressed(ui, kb, KeyAction::ZoomOut)) zoom_camera_out(cam);
    if (action_pressed(ui, kb, KeyAction::ResetZoom)) cam.zoom = START_ZOOM;
    clamp_camera(cam);

    if (action_pressed(ui, kb, KeyAction::Pause)) s.paused = !s.paused;
    // Doubling from 1 reaches 64 in six presses and then stays at SPEED_MAX.
    if (action_pressed(ui, kb, KeyAction::SpeedUp)) s.speed = std::min(s.speed * 2.0, SPEED_MAX);
    if (action_pressed(ui, kb, KeyAction::SpeedDown)) s.speed = std::max(s.speed * 0.5, SPEED_MIN);
    // A selected building blocks Restart.
    if (action_pressed(ui, kb, KeyAction::Restart) && !s.controller.selected_building) restart_local_match(s);
}

}  // namespace

// Automatic selection while a local human plays does not count. For example, 8 auto-selected units
// give false, and the same units with no local human give true.
bool has_clearable_selection(const PlayerController& pc) {
    if (pc.selected_building) return true;
    if (pc.selected_units.empty()) return false;
    return pc.manual_selection || !any_local_human(pc);
}

// Escape while spectating returns before anything else, so the debug and F9 keys are skipped that
// frame. While a betting round is open, Escape does nothing.
KeyOutcome handle_match_keys(InGameState& s, const KeyBindings& bindings, const Ui& ui) {
    const bool escape = key_pressed(ui, Key::Escape);
    if (escape && s.spectating) return KeyOutcome::LeaveMatch;
    if (escape && !s.betting_round) {
        if (s.pause_menu_open) {
            s.pause_menu_open = false;
            // Closing the menu always resumes, even when Pause had paused the match before the
            // menu opened.
            s.paused = false;
        } else if (has_clearable_selection(s.controller)) {
            clear_selection(s.controller);
        } else {
            s.pause_menu_open = true;
            s.paused = true;
        }
    }
    if (action_pressed(ui, bindings, KeyAction::ToggleDebug) || key_pressed(ui, Key::Backslash)) s.debug = !s.debug;
    if (key_pressed(ui, Key::F9)) {
        s.tick_mode = s.tick_mode == TickMode::Normal ? TickMode::Debug
                      : s.tick_mode == TickMode::Debug ? TickMode::Uncapped
                                                       : TickMode::Normal;
    }
    // Checked after Escape, so the frame that opens the menu already skips panning, and the frame
    // that closes it pans.
    if (!s.pause_menu_open && !s.betting_round) camera_and_run_keys(s, bindings, ui);
    return KeyOutcome::Continue;
}

}  // namespace quill
