// Grid pathfinding over the map's cells: flow fields, movement steps, wall push, nearest-cell searches.
#include "world/pathfinding.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "core/f32.h"

namespace quill {

namespace {

// Bits of PathfindingContext::cell_flags.
constexpr uint8_t FLAG_WALKABLE = 1;
// Set only on cells with a building obstacle; load_map keeps their walkable bit, so they are never
// entered but still count as walkable sides for visit_diagonal.
constexpr uint8_t FLAG_OBSTACLE = 2;
// Border cells, mountains and obstacle cells start without this bit, so the flow-field search
// never enters them and needs no bounds checks on the padded grid.
constexpr uint8_t FLAG_OPEN = 4;  // pathable and not reached yet in this search

int32_t map_cols(const GameMap& map) { return static_cast<int32_t>(map.cols); }
int32_t map_rows(const GameMap& map) { return static_cast<int32_t>(map.rows); }

// Indexes tiles with no bounds check; each caller in this file tests inside64 first.
bool is_mountain(const GameMap& map, int64_t col, int64_t row) {
    return map.tiles[static_cast<size_t>(row)][static_cast<size_t>(col)] == Terrain::Mountain;
}

bool inside64(const GameMap& map, int64_t col, int64_t row) { return cell_in_grid(col, row, map.cols, map.rows); }

// True for any non-Mountain cell inside the grid; building obstacles are ignored here, unlike
// pathable64.
bool walkable64(const GameMap& map, int64_t col, int64_t row) {
    return inside64(map, col, row) && !is_mountain(map, col, row);
}

// GameMap::is_cell_pathable for cells that may lie far beyond the i32 range.
bool pathable64(const GameMap& map, int64_t col, int64_t row) {
    // The && short-circuit keeps the flat row * cols + col index from being read for cells outside
    // the grid.
    return walkable64(map, col, row) &&
           !map.building_obstacles[static_cast<size_t>(row) * map.cols + static_cast<size_t>(col)];
}

// A queued cell: its padded index and the direction code it was reached with.
constexpr uint64_t bfs_entry(uint32_t padded, uint8_t code) { return padded | (uint64_t{code} << 32); }

// Visited cells of a small breadth-first search, doubling as its queue (every queued cell is
// visited first). Nearest-cell searches usually end within a few cells, so the first cells
// live on the stack and a per-map bitmap is made only when a search grows large.
class VisitQueue {
public:
    // cell_count sizes the bitmap, so every index passed to visit must be below it (row * cols +
    // col of an in-grid cell).
    explicit VisitQueue(size_t cell_count) : cell_count_(cell_count) {}

    // Marks the cell and queues it; false when it was already visited.
    bool visit(uint32_t idx) {
        // Until the bitmap exists, duplicates are found by a linear scan of at most the 64 inline
        // entries.
        if (seen_.empty()) {
            for (size_t k = 0; k < count_; ++k)
                if (inline_[k] == idx) return false;
            if (count_ < inline_.size()) {
                inline_[count_++] = idx;
                return true;
            }
            // On the 65th distinct cell, the bitmap is allocated and spill_ takes the 64 inline
            // cells in queue order, so head_ keeps pointing at the same cell after the switch.
            seen_.assign(cell_count_, 0);
            spill_.assign(inline_.begin(), inline_.end());
            for (uint32_t c : spill_) seen_[c] = 1;
        }
        if (seen_[idx]) return false;
        seen_[idx] = 1;
        spill_.push_back(idx);
        ++count_;
        return true;
    }

    // FIFO: returns cells in the order visit accepted them, reading from inline_ or spill_
    // depending on whether the bitmap exists yet.
    bool pop(uint32_t& idx) {
        if (head_ >= count_) return false;
        idx = seen_.empty() ? inline_[head_] : spill_[head_];
        ++head_;
        return true;
    }

private:
    size_t cell_count_;
    std::array<uint32_t, 64> inline_{};
    std::vector<uint32_t> spill_;
    std::vector<uint8_t> seen_;
    // Counts every accepted cell; it is the queue's tail for pop.
    size_t count_ = 0;
    size_t head_ = 0;
};

// Moves exactly speed along the line to the target, or snaps onto it; for example, from (0,0) to
// (3,4) at speed 2, dist is 5 and the result is (1.2,1.6).
Position step_toward(Position from, Position to, float speed) {
    const float dx = to.x - from.x;
    const float dy = to.y - from.y;
    const float dist = std::sqrt(dx * dx + dy * dy);
    if (speed >= dist || dist < 0.01f) return to;
    return Position{from.x + dx * speed / dist, from.y + dy * speed / dist};
}

}  // namespace

Position cell_centre(const GameMap& map, GridCell c) {
    return Position{cell_center(c.col, map.cell_size), cell_center(c.row, map.cell_size)};
}

// Terrain-only test: building obstacles do not make a cell unwalkable here.
bool cell_walkable(const GameMap& map, int32_t col, int32_t row) { return walkable64(map, col, row); }

// Codes 0..7 index a 3x3 block row by row with the centre (4) skipped: code 0 gives (-1,-1), 3
// gives (-1,0), 4 maps to f=5 and gives (1,0), and 7 gives (1,1).
CellStep dir_step(uint8_t code) {
    const int32_t f = code >= 4 ? code + 1 : code;
    return CellStep{f % 3 - 1, f / 3 - 1};
}

// Inverse of dir_step for the eight neighbour offsets: (1,0) gives v=5 and returns code 4.
uint8_t dir_code(int32_t dx, int32_t dy) {
    const int32_t v = 3 * (dy + 1) + (dx + 1);
    return static_cast<uint8_t>(v >= 5 ? v - 1 : v);
}

PathfindingContext PathfindingContext::new_sized(int32_t width, int32_t height) {
    PathfindingContext ctx;
    ctx.width = width;
    ctx.height = height;
    // Negative sizes count as zero; the one-cell wall border on every side makes a 3x2 map use 5*4
    // padded cells.
    const size_t padded = static_cast<size_t>(std::max(width, 0) + 2) * static_cast<size_t>(std::max(height, 0) + 2);
    ctx.cell_flags.assign(padded, 0);
    ctx.dir.assign(padded, DIR_NONE);
    // One slot more than there are padded cells, since a search queues each padded cell at most
    // once.
    ctx.queue.assign(padded + 1, 0);
    return ctx;
}

void PathfindingContext::ensure_size(const GameMap& map) {
    // Contexts are rebuilt only when the map's dimensions change; a same-sized map reuses every
    // buffer.
    if (width == map_cols(map) && height == map_rows(map)) return;
    *this = new_sized(map_cols(map), map_rows(map));
}

// Multi-source breadth-first search from every Mountain tile over four-way steps, so each cell
// gets its step (Manhattan) distance to the nearest mountain, e.g. 2 for a cell two orthogonal
// steps away.
WallDistanceGrid WallDistanceGrid::compute(const GameMap& map) {
    WallDistanceGrid g;
    g.width = map_cols(map);
    g.height = map_rows(map);
    const size_t w = map.cols;
    const size_t h = map.rows;
    // 255 stays on cells with no mountain within reach, including every cell of a map without
    // mountains.
    g.dist.assign(w * h, 255);
    std::vector<uint32_t> queue;
    for (size_t row = 0; row < h; ++row)
        for (size_t col = 0; col < w; ++col)
            if (map.tiles[row][col] == Terrain::Mountain) {
                g.dist[row * w + col] = 0;
                queue.push_back(static_cast<uint32_t>(row * w + col));
            }
    for (size_t head = 0; head < queue.size(); ++head) {
        const uint32_t idx = queue[head];
        // Expansion stops at distance 254, so stored distances never exceed 254 and 255 keeps
        // meaning out of reach.
        if (g.dist[idx] > 253) continue;
        const uint8_t d = static_cast<uint8_t>(g.dist[idx] + 1);
        const int64_t col = idx % w;
        const int64_t row = idx / w;
        const int64_t neighbours[4][2] = {{col, row - 1}, {col, row + 1}, {col - 1, row}, {col + 1, row}};
        for (const auto& n : neighbours) {
            if (!inside64(map, n[0], n[1])) continue;
            const size_t ni = static_cast<size_t>(n[1]) * w + static_cast<size_t>(n[0]);
            // Sources are queued in nondecreasing distance, so the first value written to a cell
            // is already its smallest.
            if (g.dist[ni] > d) {
                g.dist[ni] = d;
                queue.push_back(static_cast<uint32_t>(ni));
            }
        }
    }
    return g;
}

// index_ is kept sorted by key, so lookup is a binary search; a missing key yields nullptr.
const FlowField* FlowFieldCache::find(Key key) const {
    const auto it = std::lower_bound(index_.begin(), index_.end(), key,
                                     [](const auto& entry, const Key& k) { return entry.first < k; });
    return it != index_.end() && it->first == key ? &slots_[it->second] : nullptr;
}

FlowField& FlowFieldCache::operator[](Key key) {
    const auto it = std::lower_bound(index_.begin(), index_.end(), key,
                                     [](const auto& entry, const Key& k) { return entry.first < k; });
    // An existing key returns its field; otherwise a slot from free_ is reused when one is
    // available, or a new slot is appended.
    if (it != index_.end() && it->first == key) return slots_[it->second];
    uint32_t slot = 0;
    if (!free_.empty()) {
        slot = free_.back();
        free_.pop_back();
    } else {
        slot = static_cast<uint32_t>(slots_.size());
        slots_.emplace_back();
    }
    // Inserting at the lower_bound position keeps index_ sorted for later searches. The returned
    // field is not reset here, so callers overwrite it (compute_flow_field_into assigns goal, size
    // and dirs).
    index_.insert(it, {key, slot});
    return slots_[slot];
}

FlowField compute_flow_field_ctx(int32_t goal_col, int32_t goal_row, const GameMap& map,
                                 bool allow_diagonal, PathfindingContext& ctx) {
    FlowField field;
    compute_flow_field_into(field, goal_col, goal_row, map, allow_diagonal, ctx);
    return field;
}

// Loads the map into ctx and then searches; callers that need several goals on one map can call
// load_map or copy_map_from once and then use compute_flow_field_loaded for each goal.
void compute_flow_field_into(FlowField& field, int32_t goal_col, int32_t goal_row, const GameMap& map,
                             bool allow_diagonal, PathfindingContext& ctx) {
    ctx.load_map(map);
    compute_flow_field_loaded(field, goal_col, goal_row, map, allow_diagonal, ctx);
}

void PathfindingContext::load_map(const GameMap& map) {
    ensure_size(map);
    const int32_t w = map_cols(map);
    const int32_t h = map_rows(map);
    // Padded index p = (row + 1) * pw + (col + 1); the border is all walls.
    const int32_t pw = w + 2;
    map_flags.assign(static_cast<size_t>(pw) * static_cast<size_t>(h + 2), 0);
    uint8_t* flags = map_flags.data();
    for (int32_t row = 0; row < h; ++row) {
        const Terrain* tiles = map.tiles[static_cast<size_t>(row)].data();
        // Interior cells land at padded row+1 and column+1; rows 0 and h+1 and columns 0 and w+1
        // stay zero, forming the wall border.
        uint8_t* out = flags + static_cast<size_t>(row + 1) * pw;
        for (int32_t col = 0; col < w; ++col)
            out[col + 1] = tiles[col] != Terrain::Mountain ? FLAG_WALKABLE | FLAG_OPEN : 0;
        // Obstacles are few: a separate, mostly untaken test keeps the terrain loop vectorised.
        auto obstacle = map.building_obstacles.begin() + static_cast<std::ptrdiff_t>(row) * w;
        for (int32_t col = 0; col < w; ++col, ++obstacle)
            if (*obstacle) out[col + 1] = static_cast<uint8_t>((out[col + 1] & FLAG_WALKABLE) | FLAG_OBSTACLE);
    }
}

// Copies the flags another context loaded, so this context can run compute_flow_field_loaded
// without redoing load_map; a size change first rebuilds the buffers.
void PathfindingContext::copy_map_from(const PathfindingContext& loaded) {
    if (width != loaded.width || height != loaded.height) *this = new_sized(loaded.width, loaded.height);
    map_flags = loaded.map_flags;  // same size once warm: the storage is reused
}

// Precondition: ctx.map_flags holds this map's flags from load_map or copy_map_from. The search
// spreads breadth-first from the goal, and every reached cell stores the direction of the step
// back toward the cell that reached it.
void compute_flow_field_loaded(FlowField& field, int32_t goal_col, int32_t goal_row, const GameMap& map,
                               bool allow_diagonal, PathfindingContext& ctx) {
    const int32_t w = map_cols(map);
    const int32_t h = map_rows(map);
    ctx.generation += 1;
    ctx.queue_len = 0;

    field.goal = GridCell{goal_col, goal_row};
    field.width = w;
    field.height = h;
    field.dirs.assign(static_cast<size_t>(w) * static_cast<size_t>(h), DIR_NONE);
    // A goal outside the grid leaves every direction DIR_NONE.
    if (!inside64(map, goal_col, goal_row)) return;

    // Padded index p = (row + 1) * pw + (col + 1); the border is all walls.
    const int32_t pw = w + 2;
    uint8_t* flags = ctx.cell_flags.data();
    // The search clears FLAG_OPEN in this working copy, leaving map_flags intact for the next
    // goal.
    std::copy(ctx.map_flags.begin(), ctx.map_flags.end(), flags);

    // The queue keeps its size between searches (only the tail moves), so nothing is re-zeroed.
    const size_t padded_cells = static_cast<size_t>(pw) * static_cast<size_t>(h + 2);
    if (ctx.queue.size() < padded_cells + 1) ctx.queue.resize(padded_cells + 1);
    uint64_t* queue = ctx.queue.data();
    const uint32_t goal_p = static_cast<uint32_t>((goal_row + 1) * pw + goal_col + 1);
    queue[0] = bfs_entry(goal_p, DIR_NONE);
    // The goal is queued even when it is a mountain or an obstacle, so the field still spreads
    // from its pathable neighbours.
    flags[goal_p] &= static_cast<uint8_t>(~FLAG_OPEN);
    size_t tail = 1;

    const auto visit = [&](int32_t np, uint8_t code) {
        if (!(flags[np] & FLAG_OPEN)) return;
        flags[np] &= static_cast<uint8_t>(~FLAG_OPEN);
        queue[tail++] = bfs_entry(static_cast<uint32_t>(np), code);
    };
    // A diagonal needs both side cells walkable (no Mountain corner) and not both blocked by
    // buildings (no squeezing between two of them).
    const auto visit_diagonal = [&](int32_t np, int32_t side_a, int32_t side_b, uint8_t code) {
        if (!(flags[np] & FLAG_OPEN)) return;
        const uint8_t both = flags[side_a] & flags[side_b];
        // Both sides must carry FLAG_WALKABLE, and not both FLAG_OBSTACLE: a mountain side gives
        // both without WALKABLE, two buildings give WALKABLE|OBSTACLE, and one building beside an
        // open cell gives WALKABLE and passes.
        if ((both & (FLAG_WALKABLE | FLAG_OBSTACLE)) != FLAG_WALKABLE) return;
        flags[np] &= static_cast<uint8_t>(~FLAG_OPEN);
        queue[tail++] = bfs_entry(static_cast<uint32_t>(np), code);
    };
    for (size_t head = 0; head < tail; ++head) {
        const int32_t cp = static_cast<int32_t>(queue[head] & 0xffffffffu);
        // Codes point from the neighbour back to cp: the cell above gets 6 (0,+1), the cell below
        // gets 1 (0,-1), the left cell gets 4 (+1,0) and the right cell gets 3 (-1,0).
        visit(cp - pw, 6);
        visit(cp + pw, 1);
        visit(cp - 1, 4);
        visit(cp + 1, 3);
        if (!allow_diagonal) continue;
        visit_diagonal(cp - pw - 1, cp - 1, cp - pw, 7);
        visit_diagonal(cp + pw - 1, cp - 1, cp + pw, 2);
        visit_diagonal(cp - pw + 1, cp + 1, cp - pw, 5);
        visit_diagonal(cp + pw + 1, cp + 1, cp + pw, 0);
    }
    // Number of reached cells, the goal included.
    ctx.queue_len = tail;

    // Directions by padded cell, then copied row by row into the field.
    ctx.dir.assign(padded_cells, DIR_NONE);
    // Unreached cells keep DIR_NONE; the row copy below drops the border columns.
    for (size_t k = 0; k < tail; ++k) ctx.dir[queue[k] & 0xffffffffu] = static_cast<uint8_t>(queue[k] >> 32);
    for (int32_t row = 0; row < h; ++row)
        std::copy_n(&ctx.dir[static_cast<size_t>(row + 1) * pw + 1], w, &field.dirs[static_cast<size_t>(row) * w]);
}

Position move_with_flow_field(const GameMap& map, const FlowField& field, Position pos,
                              Position target, float speed) {
    const float tx = target.x - pos.x;
    const float ty = target.y - pos.y;
    const float dist_sq = tx * tx + ty * ty;
    // Within one unit (squared distance under 1), the mover snaps onto the target.
    if (dist_sq < 1.0f) return target;

    const GridCell c = cell_of_pos(map, pos);
    // The straight-line shortcut applies only within 20 units (400 = 20 squared) and when the
    // current cell is in the grid.
    if (dist_sq < 400.0f && inside64(map, c.col, c.row)) {
        // Straight at a close target when every cell of the line between is pathable.
        const GridCell t = cell_of_pos(map, target);
        const int64_t adx = std::llabs(static_cast<int64_t>(t.col) - c.col);
        const int64_t ady = std::llabs(static_cast<int64_t>(t.row) - c.row);
        const int64_t sx = t.col > c.col ? 1 : -1;
        const int64_t sy = t.row > c.row ? 1 : -1;
        int64_t err = adx - ady;
        int64_t col = c.col;
        int64_t row = c.row;
        // Bresenham walk over cells: leaving the loop on a non-pathable cell, including one
        // outside the grid, falls through to the flow field. From (0,0) to (2,1) it visits (0,0),
        // (1,0) and (2,1).
        while (pathable64(map, col, row)) {
            if (col == t.col && row == t.row) {
                const Position cand = step_toward(pos, target, speed);
                const GridCell cc = cell_of_pos(map, cand);
                // A step whose landing cell is not pathable is refused, and the mover stays put.
                return pathable64(map, cc.col, cc.row) ? cand : pos;
            }
            const int64_t e2 = 2 * err;
            if (e2 > -ady) {
                err -= ady;
                col += sx;
            }
            if (e2 < adx) {
                err += adx;
                row += sy;
            }
        }
    }

    if (c.col < 0 || c.row < 0 || c.col >= field.width || c.row >= field.height) return pos;
    const uint8_t code = field.dirs[static_cast<size_t>(c.row) * static_cast<size_t>(field.width) +
                                    static_cast<size_t>(c.col)];
    // The goal cell and cells the search never reached hold DIR_NONE, so the mover stays put
    // there.
    if (code == DIR_NONE) return pos;
    const CellStep step = dir_step(code);
    // Aims at the centre of the next cell, not at the target, so movement follows cell centres.
    const Position waypoint = cell_centre(map, GridCell{c.col + step.dx, c.row + step.dy});
    const Position cand = step_toward(pos, waypoint, speed);
    const GridCell cc = cell_of_pos(map, cand);
    return pathable64(map, cc.col, cc.row) ? cand : pos;
}

Position push_from_walls(const GameMap& map, const WallDistanceGrid* wall_distance, Position pos,
                         float strength) {
    const GridCell c = cell_of_pos(map, pos);
    if (!inside64(map, c.col, c.row)) return pos;
    // With a distance grid, cells more than 2 steps from any mountain return unchanged without
    // scanning; a null grid always scans.
    if (wall_distance != nullptr && c.col < wall_distance->width && c.row < wall_distance->height &&
        wall_distance->dist[static_cast<size_t>(c.row) * static_cast<size_t>(wall_distance->width) +
                            static_cast<size_t>(c.col)] > 2)
        return pos;

    // Each Mountain centre in the surrounding 5x5 cells that is closer than reach pushes outward
    // with weight (reach - d) / reach: with cell_size 10, reach is 15, and a centre 5 away gives
    // weight 0.667 along the unit vector away from it.
    const float reach = 1.5f * map.cell_size;
    float sum_x = 0.0f;
    float sum_y = 0.0f;
    for (int32_t dy = -2; dy <= 2; ++dy) {
        for (int32_t dx = -2; dx <= 2; ++dx) {
            if (dx == 0 && dy == 0) continue;
            const int64_t col = static_cast<int64_t>(c.col) + dx;
            const int64_t row = static_cast<int64_t>(c.row) + dy;
            if (!inside64(map, col, row) || !is_mountain(map, col, row)) continue;
            const Position centre = cell_centre(map, GridCell{static_cast<int32_t>(col), static_cast<int32_t>(row)});
            const float ex = pos.x - centre.x;
            const float ey = pos.y - centre.y;
            const float d = std::sqrt(ex * ex + ey * ey);
            // d > 0.1 skips a centre lying on pos, whose direction would be undefined.
            if (reach > d && d > 0.1f) {
                const float f = (reach - d) / reach;
                sum_x += f * (ex / d);
                sum_y += f * (ey / d);
            }
        }
    }
    if (sum_x == 0.0f && sum_y == 0.0f) return pos;
    const Position cand{pos.x + strength * sum_x, pos.y + strength * sum_y};
    const GridCell cc = cell_of_pos(map, cand);
    // Only mountains are checked at the landing cell; a push onto a building obstacle is accepted.
    return walkable64(map, cc.col, cc.row) ? cand : pos;
}

Position find_nearest_walkable(const GameMap& map, Position pos) {
    const GridCell start = cell_of_pos(map, pos);
    // An already walkable position comes back unchanged, not snapped to its cell centre.
    if (walkable64(map, start.col, start.row)) return pos;

    const size_t w = map.cols;
    VisitQueue visits(map.cols * map.rows);
    // Orthogonal neighbours come first, so at equal depth they win over diagonals; the search runs
    // through mountain cells and the first non-mountain cell's centre is returned.
    const int64_t offsets[8][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}, {-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    // Visits the neighbours of one cell; the first walkable one ends the search.
    const auto expand = [&](int64_t x, int64_t y, Position& found) {
        for (const auto& o : offsets) {
            const int64_t nx = x + o[0];
            const int64_t ny = y + o[1];
            if (!inside64(map, nx, ny)) continue;
            if (!visits.visit(static_cast<uint32_t>(static_cast<size_t>(ny) * w + static_cast<size_t>(nx)))) continue;
            if (!is_mountain(map, nx, ny)) {
                found = cell_centre(map, GridCell{static_cast<int32_t>(nx), static_cast<int32_t>(ny)});
                return true;
            }
        }
        return false;
    };
    // The start is searched from even when outside the grid, but marked only when inside.
    uint32_t idx = 0;
    if (inside64(map, start.col, start.row)) {
        visits.visit(static_cast<uint32_t>(static_cast<size_t>(start.row) * w + static_cast<size_t>(start.col)));
        // The start is popped right away so the loop below does not expand it a second time after
        // the direct expand call.
        visits.pop(idx);
    }
    Position found = pos;
    if (expand(start.col, start.row, found)) return found;
    while (visits.pop(idx))
        if (expand(idx % w, idx / w, found)) return found;
    // Reached when no non-mountain cell is connected, or when a start outside the grid has no
    // in-grid neighbour.
    return pos;
}

GridCell find_nearest_pathable_cell(const GameMap& map, int32_t col, int32_t row) {
    const int32_t last_col = std::max(map_cols(map) - 1, 0);
    const int32_t last_row = std::max(map_rows(map) - 1, 0);
    // Out-of-grid input is clamped to the nearest edge cell first: col -5 becomes 0, and col 200
    // on a 100-column map becomes 99.
    const GridCell start{std::clamp(col, 0, last_col), std::clamp(row, 0, last_row)};
    if (pathable64(map, start.col, start.row)) return start;

    const size_t w = map.cols;
    VisitQueue visits(map.cols * map.rows);
    visits.visit(static_cast<uint32_t>(static_cast<size_t>(start.row) * w + static_cast<size_t>(start.col)));
    const int64_t offsets[4][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
    uint32_t idx = 0;
    // Four-way search that runs through blocked cells (mountains and buildings) and returns the
    // first pathable one found.
    while (visits.pop(idx)) {
        const int64_t x = idx % w;
        const int64_t y = idx / w;
        for (const auto& o : offsets) {
            const int64_t nx = x + o[0];
            const int64_t ny = y + o[1];
            if (!inside64(map, nx, ny)) continue;
            if (!visits.visit(static_cast<uint32_t>(static_cast<size_t>(ny) * w + static_cast<size_t>(nx)))) continue;
            if (pathable64(map, nx, ny)) return GridCell{static_cast<int32_t>(nx), static_cast<int32_t>(ny)};
        }
    }
    // With no pathable cell in the grid, the clamped start comes back.
    return start;
}

// Always returns a cell centre, even when pos is already pathable, unlike find_nearest_walkable.
Position find_nearest_pathable_pos(const GameMap& map, Position pos) {
    const GridCell c = cell_of_pos(map, pos);
    return cell_centre(map, find_nearest_pathable_cell(map, c.col, c.row));
}

}  // namespace quill
