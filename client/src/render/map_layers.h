// The map layers of the world view: terrain with the map border, the fog overlay and the resource nodes.
#pragma once

#include <cstdint>
#include <span>

#include "control/camera.h"
#include "platform/ui.h"
#include "render/player_colors.h"
#include "world/map.h"

namespace quill {

inline constexpr Color TERRAIN_FLAT{0.117647f, 0.137255f, 0.117647f, 1.0f};
inline constexpr Color TERRAIN_HIGH_GROUND{0.372549f, 0.333333f, 0.215686f, 1.0f};
inline constexpr Color TERRAIN_MOUNTAIN{0.243137f, 0.223529f, 0.266667f, 1.0f};
inline constexpr Color TERRAIN_RAMP{0.227451f, 0.243137f, 0.164706f, 1.0f};
inline constexpr Color MAP_BORDER{0.235294f, 0.235294f, 0.235294f, 1.0f};
inline constexpr Color FOG_SHADE{0.0f, 0.0f, 0.0f, 0.6f};
inline constexpr Color RESOURCE_NODE{1.0f, 0.8f, 0.2f, 0.9f};
inline constexpr Color RESOURCE_LABEL{1.0f, 0.85f, 0.4f, 0.7f};

// Cells of the map that the view band can show: [col_begin, col_end) x [row_begin, row_end),
// clamped to the grid. Empty when the window has no view band or the camera looks away.
struct CellRange {
    uint64_t col_begin = 0, col_end = 0;
    uint64_t row_begin = 0, row_end = 0;
    bool empty() const { return col_begin >= col_end || row_begin >= row_end; }
};
CellRange visible_cell_range(const GameMap& map, const Camera& cam, float sw, float sh);

// One square per terrain cell in view, then the map border (always, even off the map).
void draw_terrain(Ui& ui, const GameMap& map, const Camera& cam);

// Darkens the cells in view whose byte is 0, one rectangle per unbroken run of such cells in
// a row. A cell past the end of a short grid counts as hidden. Returns the rectangles drawn.
uint64_t draw_fog_overlay(Ui& ui, const GameMap& map, std::span<const uint8_t> vis, const Camera& cam);

// Every node in map order, visible or not; its control area only when the node's cell is
// visible (an owner seen through fog would leak), its richness only above zoom 0.1.
void draw_resources(Ui& ui, const GameMap& map, const Camera& cam, std::span<const uint8_t> vis, const SeatMap& seats);

}  // namespace quill
