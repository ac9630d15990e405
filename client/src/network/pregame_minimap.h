// The minimap beside the mulligan and pre-game betting screens: terrain, nodes and the local spawn.
#pragma once

#include <cstdint>

#include "platform/ui.h"
#include "world/map.h"

namespace quill {

// The map's drawn width: as tall as 30% of the window less 20 px allows, at most 40% of its
// width and 480 px. Its height keeps the map's proportions.
float pregame_minimap_width(const GameMap& map, float screen_w, float screen_h);

// At (20, 10). Cells narrower than half a pixel leave the terrain out; a seat beyond the map's
// bases gets no spawn marker and no coordinate line.
void draw_pregame_minimap(Ui& ui, const GameMap& map, uint8_t my_id);

}  // namespace quill
