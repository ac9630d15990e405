// The local match's debug overlay: the last tick's profile phase by phase, and the viewer's
// fog and computer-seat figures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/ui.h"
#include "sim/tick.h"

namespace quill {

// What the fog panel shows, filled by stepping, the viewer's fog and the frame's drawing.
struct FogPanelFigures {
    double fow_compute_ms = 0.0;
    size_t visible_cells = 0;
    size_t total_cells = 0;
    uint64_t fog_draw_calls = 0;
    size_t ghost_buildings = 0;
    size_t ghost_stars = 0;
    uint32_t bots_in_flight = 0;
    std::span<const uint32_t> commands_per_seat;
};

// "P1:3 P2:0": 1-based seat and count, single spaces; "-" for an empty list when `dash_if_empty`.
std::string per_seat_list(std::span<const uint64_t> counts);
std::string per_seat_list(std::span<const uint32_t> counts, bool dash_if_empty);

// The panel at (6, 34), 378 x 200: header with the total, nine phase rows with bars and shares
// from 5 %, and the counts line.
void draw_tick_panel(Ui& ui, const TickSnapshot& snap);

// The panel at (6, 240), 378 x 120: seven rows of fog and computer-seat figures.
void draw_fog_panel(Ui& ui, const FogPanelFigures& f);

}  // namespace quill
