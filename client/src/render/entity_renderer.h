// Drawing of the living things of a match: buildings, stars, dropped items, units and projectiles.
#pragma once

#include <cstdint>
#include <span>

#include "control/camera.h"
#include "control/player_controller.h"
#include "platform/ui.h"
#include "render/player_colors.h"
#include "view/game_view.h"

namespace quill {

inline constexpr Color STAR_WEAK{0.313726f, 0.784314f, 0.313726f, 1.0f};
inline constexpr Color STAR_MEDIUM{1.0f, 0.647059f, 0.0f, 1.0f};
inline constexpr Color STAR_STRONG{1.0f, 0.196078f, 0.196078f, 1.0f};
inline constexpr Color STAR_BLINK{1.0f, 1.0f, 0.705882f, 1.0f};
inline constexpr Color STAR_CHARGE_RING{1.0f, 0.862745f, 0.196078f, 1.0f};  // alpha from the charge
inline constexpr Color STAR_OUTLINE{0.0f, 0.0f, 0.0f, 0.8f};
inline constexpr Color STAR_AGGRO_RING{1.0f, 0.0f, 0.0f, 0.588235f};
inline constexpr Color DAMAGE_FLASH{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr Color STRIKE_DASH{1.0f, 1.0f, 1.0f, 0.8f};
inline constexpr Color STAR_SHOT{1.0f, 0.862745f, 0.313726f, 0.901961f};
inline constexpr Color SHOT_SHADOW{0.0f, 0.0f, 0.0f, 0.28f};

// Every entity is tested against the viewer's grid (through point_visible) before anything
// of it is drawn; the viewer's own units and buildings are drawn in fog as well. Entities
// whose shapes cannot reach the window are skipped. Seat colours go through the seat map.

// Bodies by kind, healing aura on the base centre, production dot, selection ring, bar.
// The aura pulses with ui.elapsed.
void draw_buildings(Ui& ui, const GameView& view, const Camera& cam, const PlayerController& pc,
                    std::span<const uint8_t> vis, PlayerId viewer, const SeatMap& seats);

// Spinning star shapes with damage flash, charge blink and ring, outline, aggro ring and bar.
void draw_stars(Ui& ui, const GameView& view, const Camera& cam, uint32_t tick, std::span<const uint8_t> vis);

// Glowing diamonds in the rarity's colours (a rarity outside the table draws as Common).
void draw_dropped_items(Ui& ui, const GameView& view, const Camera& cam, uint32_t tick, std::span<const uint8_t> vis);

// Units at prev_pos + (pos - prev_pos) * alpha (the visibility test uses that point too):
// body with damage flash, outline, melee strike or cleave fan, selection mark, health bar.
void draw_units(Ui& ui, const GameView& view, const Camera& cam, const PlayerController& pc, uint32_t tick,
                std::span<const uint8_t> vis, float alpha, PlayerId viewer, const SeatMap& seats);

// Arrows and boulders in flight, with arc, shadow and splash ring; only in visible cells.
void draw_projectiles(Ui& ui, const GameView& view, const Camera& cam, std::span<const uint8_t> vis,
                      const SeatMap& seats, float alpha);

// Ten triangles around (cx, cy) in pixels; rotation 0 puts the first point straight up.
void draw_star_shape(DrawList& dl, Color c, float cx, float cy, float outer, float inner, float rotation);

// A unit's body colour at `tick`: white for 3 ticks after a hit, then a red tint fading back
// to the seat colour by tick 10. Tick 0 and never-damaged (0) give the seat colour.
Color unit_body_color(Color seat, uint32_t tick, uint32_t last_damage_tick);

// Blink period of a charging star: 10 - charge * 8 / charge length, at least 2.
uint32_t star_blink_period(StarTier tier, uint32_t charge_ticks);

}  // namespace quill
