// The spectator's free camera over the whole map and its left-button selection and inspection.
//
// The right-hand 310 px belong to the bet panel: edge scrolling, the fit zoom and the press
// area stop short of it, while the camera transform spans the full window.
#pragma once

#include "control/camera.h"
#include "control/player_controller.h"
#include "platform/ui.h"
#include "ui/key_bindings.h"
#include "view/game_view.h"

namespace quill {

inline constexpr float BET_PANEL_WIDTH = 310.0f;
inline constexpr float EDGE_SCROLL_PX = 8.0f;
inline constexpr float CLICK_DRAG_PX = 5.0f;
// Floor of the fit zoom: a window smaller than the panels would otherwise give a zoom of 0 or
// below, which turns the world inside out and divides by zero.
inline constexpr float FIT_ZOOM_FLOOR = 0.01f;

// The zoom at which the 2,500-unit map fits between the top bar, the bottom panel and the bet
// panel: min((w - 310) / 2500, (h - 192) / 2500), a NaN operand ignored, at least the floor.
float spectator_fit_zoom(float w, float h);

// Pans by keys, arrows and window edges (dt * 500 / zoom world units, dt capped by the caller),
// zooms by wheel and keys between the fit zoom and 1.0, then keeps the camera point on the map.
void update_spectator_camera(Camera& cam, const Ui& ui, const KeyBindings& bindings, float dt);

// Left button only: a press inside the view band left of the bet panel starts a drag; its release
// within 5 px inspects the nearest living unit, building or star (ties keep the earlier list),
// farther away box-selects the living units of every owner. Issues no orders.
void handle_spectator_mouse(PlayerController& pc, const Camera& cam, const GameView& view, const Ui& ui);

}  // namespace quill
