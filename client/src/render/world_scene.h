// The world view of one match frame in its layer order, for the screens that show a match.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "control/camera.h"
#include "control/fog_memory.h"
#include "control/player_controller.h"
#include "platform/ui.h"
#include "render/player_colors.h"
#include "view/game_view.h"

namespace quill {

// What the world layers read for one frame; everything by reference, nothing owned.
struct WorldScene {
    const GameView& view;
    const Camera& cam;
    const PlayerController& pc;
    std::span<const uint8_t> vis;  // the viewer's grid (empty: nothing visible yet)
    PlayerId viewer = 0;
    const SeatMap& seats;
    const FogMemory& memory;
    std::span<const std::string> names;  // display texts by player id
    float alpha = 1.0f;                   // interpolation, clamped to [0, 1] by the caller
};

// Terrain, fog overlay, building and star ghosts, resource nodes, buildings, stars, dropped
// items, units. Returns the fog overlay's rectangle count.
uint64_t draw_world_below_markers(Ui& ui, const WorldScene& s);

// Projectiles, inspected entity, game events, click marker, focus-fire ring, catapult range
// rings, drag box. A screen with bot target markers draws them between the two calls.
void draw_world_shots_and_markers(Ui& ui, const WorldScene& s);

}  // namespace quill
