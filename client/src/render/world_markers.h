// World marks besides the entities: fog ghosts, the inspected entity, event texts and the controller's feedback.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>

#include "control/camera.h"
#include "control/fog_memory.h"
#include "control/player_controller.h"
#include "platform/ui.h"
#include "render/player_colors.h"
#include "view/game_view.h"

namespace quill {

inline constexpr Color GHOST_BODY{0.45f, 0.45f, 0.45f, 0.35f};
inline constexpr Color GHOST_OUTLINE{0.45f, 0.45f, 0.45f, 0.5f};
inline constexpr Color CLICK_MARKER_MOVE{1.0f, 1.0f, 0.3f, 1.0f};    // alpha 2 x seconds left
inline constexpr Color CLICK_MARKER_ATTACK{1.0f, 0.2f, 0.2f, 1.0f};  // alpha 2 x seconds left
inline constexpr Color FOCUS_FIRE_RING{1.0f, 0.1f, 0.1f, 1.0f};      // alpha pulse x fade
inline constexpr Color CATAPULT_MAX_RANGE{1.0f, 0.6f, 0.1f, 0.35f};
inline constexpr Color CATAPULT_MIN_RANGE{1.0f, 0.2f, 0.2f, 0.35f};
inline constexpr Color DRAG_BOX_FILL{1.0f, 1.0f, 0.3f, 0.1f};
inline constexpr Color DRAG_BOX_OUTLINE{1.0f, 1.0f, 0.3f, 0.6f};
inline constexpr Color INSPECTED_RING{1.0f, 0.8f, 0.0f, 0.7f};
inline constexpr Color INSPECTED_LABEL{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr Color RETICLE_ATTACK_GROUND{1.0f, 0.55f, 0.1f, 0.9f};
inline constexpr Color RETICLE_ENEMY{1.0f, 0.15f, 0.15f, 0.9f};

// Events older than this many ticks are not shown.
inline constexpr uint32_t EVENT_SHOWN_TICKS = 95;

// Grey shapes of remembered enemy buildings whose cells are hidden now (never the viewer's own).
void draw_building_ghosts(Ui& ui, const Camera& cam, const std::map<uint32_t, RememberedBuilding>& remembered,
                          std::span<const uint8_t> vis, PlayerId viewer, const GameMap& map);

// Grey, unrotated star shapes of remembered stars whose cells are hidden now.
void draw_star_ghosts(Ui& ui, const Camera& cam, const std::map<uint32_t, RememberedStar>& remembered,
                      std::span<const uint8_t> vis, const GameMap& map);

// Ring, health bar (even at full health) and label of the inspected unit, building or star;
// nothing while it stands in fog (the viewer's own entities excepted) or once it is gone.
// Owner labels come from `names` by player id (empty past its end).
void draw_inspected_entity(Ui& ui, const GameView& view, const Camera& cam, const PlayerController& pc,
                           std::span<const uint8_t> vis, PlayerId viewer, std::span<const std::string> names);

// Floating texts of the view's events: the viewer's own anywhere, others' in visible cells;
// rising 0.6 px a tick and fading after 24 ticks; gone after 95.
void draw_game_events(Ui& ui, const GameView& view, const Camera& cam, std::span<const uint8_t> vis,
                      PlayerId viewer, const SeatMap& seats);

// The circle and cross at the last order's target, growing and fading over its half second.
void draw_click_marker(Ui& ui, const PlayerController& pc, const Camera& cam);

// Pulsing rings and ticks on the focus-fire target (units, then buildings, then stars);
// no visibility test; nothing once the target is gone.
void draw_focus_fire_ring(Ui& ui, const GameView& view, const PlayerController& pc, const Camera& cam, uint32_t tick);

// Maximum (160) and minimum (50) range circles around every selected Catapult.
void draw_catapult_range_rings(Ui& ui, const GameView& view, const PlayerController& pc, const Camera& cam);

// The selection box, in screen space, while the left button is held at least 5 px from
// where the drag started.
void draw_drag_box(Ui& ui, const PlayerController& pc);

// The cursor cross of an armed attack-ground, else over a visible enemy; nothing otherwise.
void draw_cursor_reticle(Ui& ui, const PlayerController& pc);

}  // namespace quill
