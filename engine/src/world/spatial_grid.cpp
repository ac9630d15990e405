// Uniform bucket grids of entity indices: the broad phase of every radius search in the tick.
#include "world/spatial_grid.h"

#include <algorithm>

#include "world/entity_records.h"

namespace quill {

SpatialGrid SpatialGrid::new_for_world(float width, float height, float inv_cell_size) {
    SpatialGrid g;
    g.cols = sat_cast<size_t>(width * inv_cell_size) + 2;
    g.rows = sat_cast<size_t>(height * inv_cell_size) + 2;
    g.inv_cell_size = inv_cell_size;
    g.cell_start.assign(g.cols * g.rows + 1, 0);
    return g;
}

void SpatialGrid::rebuild(const std::vector<Unit>& units) { refill(units); }

void SpatialGrid::rebuild_from(const std::vector<Building>& buildings) { refill(buildings); }


void SpatialGrid::fill_from_item_cells() {
    const size_t cells = cols * rows;
    // Counts first, kept one place up so the running sum below turns them into cell ends.
    cell_start.assign(cells + 1, 0);
    occupied.clear();
    for (const uint32_t c : item_cell) {
        if (cell_start[c + 1] == 0) occupied.push_back(c);
        cell_start[c + 1] += 1;
    }
    for (size_t c = 0; c < cells; ++c) cell_start[c + 1] += cell_start[c];
    items.resize(item_cell.size());
    // Filled back to front from each cell's end, so indices stay ascending within a cell,
    // and the starts are restored by the time the walk is done.
    for (size_t i = item_cell.size(); i-- > 0;) {
        const uint32_t c = item_cell[i];
        items[--cell_start[c + 1]] = static_cast<uint32_t>(i);
    }
    // cell_start[c + 1] now holds the start of cell c: shift everything down one place.
    for (size_t c = 0; c < cells; ++c) cell_start[c] = cell_start[c + 1];
    cell_start[cells] = static_cast<uint32_t>(items.size());
}

}  // namespace quill
