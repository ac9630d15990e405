// Visibility of a world point in a fog grid.
#include "control/visibility.h"

namespace quill {

bool point_visible(std::span<const uint8_t> vis, const GameMap& map, Position p) {
    const int64_t col = cell_of(p.x, map.cell_size);
    const int64_t row = cell_of(p.y, map.cell_size);
    if (!cell_in_grid(col, row, map.cols, map.rows)) return false;
    const uint64_t index = static_cast<uint64_t>(row) * map.cols + static_cast<uint64_t>(col);
    return index < vis.size() && vis[index] == 1;
}

}  // namespace quill
