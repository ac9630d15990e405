// Map queries, the building obstacle grid and the two terrain helpers generation uses.
#include "world/map.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <utility>

#include "core/f32.h"

namespace quill {

// Computed in f32; for example, cell 4 at size 20 gives 4.5 x 20 = 90.
float cell_center(int64_t c, float cell_size) {
    return (static_cast<float>(c) + 0.5f) * cell_size;
}

// Truncation puts x in (-20, 0) into column 0, so a point just left of the map can still report
// high ground.
bool GameMap::is_high_ground(float x, float y) const {
    const int32_t cx = cell_of(x, cell_size);
    const int32_t cy = cell_of(y, cell_size);
    if (!cell_in_grid(cx, cy, cols, rows)) return false;
    return tiles[cy][cx] == Terrain::HighGround;
}

void GameMap::rebuild_building_obstacles(const std::vector<Building>& buildings) {
    // Starting from all false means buildings that are gone leave no marks.
    std::fill(building_obstacles.begin(), building_obstacles.end(), false);
    // The window reaches ceil(25 / 20) = 2 cells each way for 20-unit cells, a 5 x 5 window.
    int32_t r = sat_cast<int32_t>(std::ceil(25.0f / cell_size));
    // Radii 0 and 1 both become 1, so at least the eight neighbours are searched.
    if (r < 2) r = 1;
    for (const Building& b : buildings) {
        const int64_t bcx = cell_of(b.pos.x, cell_size);
        const int64_t bcy = cell_of(b.pos.y, cell_size);
        for (int64_t dy = -r; dy <= r; ++dy) {
            const int64_t ny = bcy + dy;
            if (ny >= static_cast<int64_t>(rows)) continue;
            // The row's squared distance is computed once and reused for every column.
            float ey = cell_center(ny, cell_size) - b.pos.y;
            ey = ey * ey;
            for (int64_t dx = -r; dx <= r; ++dx) {
                const int64_t nx = bcx + dx;
                if (nx < 0 || ny < 0 || nx >= static_cast<int64_t>(cols)) continue;
                float ex = cell_center(nx, cell_size) - b.pos.x;
                ex = ex * ex;
                // The test is strict, so a centre exactly 25 away stays open. A building at (110,
                // 110) gives 400 for edge neighbours, which are marked, and 800 for diagonals,
                // which are not.
                if (ex + ey < 625.0f) {
                    building_obstacles[static_cast<uint64_t>(ny) * cols +
                                       static_cast<uint64_t>(nx)] = true;
                }
            }
        }
    }
}

CellGrid GameMap::flood_fill(const TerrainGrid& tiles, uint64_t cols, uint64_t rows,
                             uint64_t sx, uint64_t sy) {
    CellGrid reach(rows, std::vector<bool>(cols, false));
    // A start outside the grid or on a Mountain returns the all-false grid.
    if (sx >= cols || sy >= rows || tiles[sy][sx] == Terrain::Mountain) return reach;
    std::deque<std::pair<uint64_t, uint64_t>> queue;
    // Cells are marked when queued, so each enters the queue at most once.
    reach[sy][sx] = true;
    queue.emplace_back(sx, sy);
    const auto visit = [&](uint64_t x, uint64_t y) {
        if (x >= cols || y >= rows || reach[y][x] || tiles[y][x] == Terrain::Mountain) return;
        reach[y][x] = true;
        queue.emplace_back(x, y);
    };
    while (!queue.empty()) {
        const auto [x, y] = queue.front();
        queue.pop_front();
        visit(x + 1, y);
        // With unsigned coordinates, x - 1 is taken only for x > 0; x + 1 past the last column
        // fails the bounds check in visit.
        if (x > 0) visit(x - 1, y);
        visit(x, y + 1);
        if (y > 0) visit(x, y - 1);
    }
    return reach;
}

void GameMap::clear_mountains_around(TerrainGrid& tiles, uint64_t cols, uint64_t rows,
                                     Position pos, int32_t radius) {
    if (radius < 0 || cols == 0 || rows == 0) return;
    // The cell comes from MAP_CELL_SIZE rather than any map's cell_size, since only the tiles are
    // passed in.
    const int64_t cx = cell_of(pos.x, MAP_CELL_SIZE);
    const int64_t cy = cell_of(pos.y, MAP_CELL_SIZE);
    // Only the part of the square inside the grid is visited, so a wide radius stays cheap.
    const int64_t x0 = std::max<int64_t>(cx - radius, 0);
    const int64_t y0 = std::max<int64_t>(cy - radius, 0);
    // In int64, cx + radius cannot overflow even for radius INT32_MAX. A square wholly off the
    // grid leaves x0 > x1 or y0 > y1, so the loops run zero times.
    const int64_t x1 = std::min<int64_t>(cx + radius, static_cast<int64_t>(cols) - 1);
    const int64_t y1 = std::min<int64_t>(cy + radius, static_cast<int64_t>(rows) - 1);
    for (int64_t y = y0; y <= y1; ++y) {
        for (int64_t x = x0; x <= x1; ++x) {
            if (tiles[y][x] == Terrain::Mountain) tiles[y][x] = Terrain::Flat;
        }
    }
}

}  // namespace quill
