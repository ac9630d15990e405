// The terrain layer of the small minimaps beside the mulligan and pre-game betting (local and
// network matches).
#pragma once

#include "platform/ui.h"
#include "world/map.h"

namespace quill {

// Fills every cell that is not flat, the map's top-left at (left, top), `sx` and `sy` screen
// pixels per world unit; draws nothing once a cell would be under half a pixel wide.
void draw_minimap_terrain(Ui& ui, const GameMap& map, float left, float top, float sx, float sy);

}  // namespace quill
