// The terrain layer of the small minimaps beside the mulligan and pre-game betting.
#include "ui/minimap_terrain.h"

#include <cmath>

#include "ui/palette.h"

namespace quill {
namespace {

// Flat cells are never drawn. These three colours cover the other terrains, and any terrain
// besides high ground and mountain takes RAMP.
constexpr Color HIGH_GROUND = rgb255(95.0f, 85.0f, 55.0f);
constexpr Color MOUNTAIN = rgb255(62.0f, 57.0f, 68.0f);
constexpr Color RAMP = rgb255(58.0f, 62.0f, 42.0f);

}  // namespace

void draw_minimap_terrain(Ui& ui, const GameMap& map, float left, float top, float sx, float sy) {
    const float cell_w = sx * map.cell_size;
    const float cell_h = sy * map.cell_size;
    // Below half a pixel per cell the whole layer is skipped.
    if (cell_w < 0.5f) return;
    for (size_t row = 0; row < map.tiles.size(); ++row) {
        for (size_t col = 0; col < map.tiles[row].size(); ++col) {
            const Terrain t = map.tiles[row][col];
            if (t == Terrain::Flat) continue;
            const Color c = t == Terrain::HighGround ? HIGH_GROUND : t == Terrain::Mountain ? MOUNTAIN : RAMP;
            // Each size is rounded up so neighbours overlap rather than leave seams: a 2.3-pixel
            // cell is drawn 3 pixels wide at 2.3-pixel steps.
            fill_rect(ui.dl, left + static_cast<float>(col) * cell_w, top + static_cast<float>(row) * cell_h,
                      std::ceil(cell_w), std::ceil(cell_h), c);
        }
    }
}

}  // namespace quill
