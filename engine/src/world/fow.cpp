// Fog of war: which map cells one seat sees now, by sight discs cut by Mountain line of sight.
#include "world/fow.h"

#include <algorithm>
#include <cmath>

#include "core/f32.h"

namespace quill {

namespace {

// Lines are precomputed up to 16 cells (320 units): twice the farthest sight in the game.
constexpr int64_t SIGHT_LINE_REACH = 16;

size_t slot_index(const FogBucketCache& cache, int32_t bx, int32_t by) {
    return static_cast<size_t>(by) * static_cast<size_t>(cache.grid_cols) + static_cast<size_t>(bx);
}

void reset_cache(FogBucketCache& cache, const GameMap& map) {
    // Keys beyond this grid still work (linear list); the bound only keeps the index small.
    const int64_t cap_cols = static_cast<int64_t>(std::min<uint64_t>(map.cols, 1u << 16)) + 1;
    const int64_t cap_rows = static_cast<int64_t>(std::min<uint64_t>(map.rows, 1u << 16)) + 1;
    const int64_t want_cols = int64_t{sat_cast<int32_t>(map.width / FOG_BUCKET_SIZE)} + 1;
    const int64_t want_rows = int64_t{sat_cast<int32_t>(map.height / FOG_BUCKET_SIZE)} + 1;
    const int32_t cols = static_cast<int32_t>(std::clamp<int64_t>(want_cols, 0, cap_cols));
    const int32_t rows = static_cast<int32_t>(std::clamp<int64_t>(want_rows, 0, cap_rows));
    if (cols != cache.grid_cols || rows != cache.grid_rows) {
        cache.grid_cols = cols;
        cache.grid_rows = rows;
        cache.slot.assign(static_cast<size_t>(cache.grid_cols) * static_cast<size_t>(cache.grid_rows), -1);
    } else {
        for (const FogBucket& b : cache.buckets)
            if (b.bx >= 0 && b.by >= 0 && b.bx < cache.grid_cols && b.by < cache.grid_rows)
                cache.slot[slot_index(cache, b.bx, b.by)] = -1;
    }
    cache.buckets.clear();
    cache.outside.clear();
}

// The bucket of key (bx, by), entered with a radius-0 eye at `pos` when new.
FogBucket& bucket_for(FogBucketCache& cache, int32_t bx, int32_t by, Position pos) {
    const bool in_grid = bx >= 0 && by >= 0 && bx < cache.grid_cols && by < cache.grid_rows;
    if (in_grid) {
        int32_t& s = cache.slot[slot_index(cache, bx, by)];
        if (s < 0) {
            s = static_cast<int32_t>(cache.buckets.size());
            cache.buckets.push_back(FogBucket{bx, by, pos, 0.0f});
        }
        return cache.buckets[static_cast<size_t>(s)];
    }
    for (uint32_t i : cache.outside)
        if (cache.buckets[i].bx == bx && cache.buckets[i].by == by) return cache.buckets[i];
    cache.outside.push_back(static_cast<uint32_t>(cache.buckets.size()));
    cache.buckets.push_back(FogBucket{bx, by, pos, 0.0f});
    return cache.buckets.back();
}

// Calls visit(x, y) for each cell of the integer line from the eye's cell to the target cell,
// both ends excluded, until visit returns true; returns whether it did.
template <typename Visit>
bool walk_line(int64_t ec, int64_t er, int64_t col, int64_t row, const Visit& visit) {
    const int64_t adx = col > ec ? col - ec : ec - col;
    const int64_t ady = row > er ? row - er : er - row;
    const int64_t sx = col > ec ? 1 : -1;
    const int64_t sy = row > er ? 1 : -1;
    int64_t err = adx - ady;
    int64_t x = ec;
    int64_t y = er;
    for (;;) {
        const int64_t e2 = 2 * err;
        if (e2 > -ady) {
            err -= ady;
            x += sx;
        }
        if (e2 < adx) {
            err += adx;
            y += sy;
        }
        if (x == col && y == row) return false;
        if (visit(x, y)) return true;
    }
}

// Whether a Mountain strictly between the eye's cell and the target cell blocks the view.
// Cells outside the grid never block.
template <typename IsMountain>
bool line_blocked(int64_t ec, int64_t er, int64_t col, int64_t row, int64_t cols, int64_t rows,
                  const IsMountain& mountain) {
    return walk_line(ec, er, col, row, [&](int64_t x, int64_t y) {
        return x >= 0 && y >= 0 && x < cols && y < rows && mountain(x, y);
    });
}

// Marks what one eye sees; `blocked(ec, er, col, row)` is the line-of-sight test.
template <typename Blocked>
void mark_visible(uint8_t* grid, int64_t cols, int64_t rows, Position eye, float radius, float cell_size,
                  const Blocked& blocked) {
    const int64_t ec = sat_cast<int32_t>(eye.x / cell_size);
    const int64_t er = sat_cast<int32_t>(eye.y / cell_size);
    const int64_t reach = sat_cast<int32_t>(std::ceil(radius / cell_size));
    const float radius_sq = radius * radius;
    // Cells outside the grid are skipped anyway; clamping the loops keeps huge radii cheap.
    const int64_t row_lo = std::max<int64_t>(er - reach, 0);
    const int64_t row_hi = std::min<int64_t>(er + reach, rows - 1);
    const int64_t box_lo = std::max<int64_t>(ec - reach, 0);
    const int64_t box_hi = std::min<int64_t>(ec + reach, cols - 1);
    const auto in_disc = [&](int64_t col, float fy_sq) {
        const float fx = (static_cast<float>(col) + 0.5f) * cell_size - eye.x;
        return fx * fx + fy_sq <= radius_sq;
    };
    for (int64_t row = row_lo; row <= row_hi; ++row) {
        const float fy = (static_cast<float>(row) + 0.5f) * cell_size - eye.y;
        const float fy_sq = fy * fy;
        // The disc's cells in a row form one run, since the distance grows away from the eye's
        // column; trim the box to it so the loop below tests only visibility.
        int64_t col_lo = box_lo;
        int64_t col_hi = box_hi;
        while (col_lo <= col_hi && !in_disc(col_lo, fy_sq)) ++col_lo;
        while (col_hi >= col_lo && !in_disc(col_hi, fy_sq)) --col_hi;
        uint8_t* grid_row = grid + row * cols;
        for (int64_t col = col_lo; col <= col_hi; ++col) {
            if (grid_row[col]) continue;
            // The eye's own cell is never blocked, even on a Mountain.
            if ((col == ec && row == er) || !blocked(ec, er, col, row)) grid_row[col] = 1;
        }
    }
}

// Line of sight over the flat Mountain mask, with the cache's precomputed lines when the eye
// stands in the grid and sees no farther than they reach.
struct MaskLines {
    const FogBucketCache& cache;
    int64_t cols;
    int64_t rows;

    bool operator()(int64_t ec, int64_t er, int64_t col, int64_t row) const {
        const uint8_t* mask = cache.mountains.data();
        const int64_t dx = col - ec;
        const int64_t dy = row - er;
        const int64_t r = cache.line_reach;
        const bool eye_inside = ec >= 0 && er >= 0 && ec < cols && er < rows;
        if (!eye_inside || dx < -r || dx > r || dy < -r || dy > r)
            return line_blocked(ec, er, col, row, cols, rows,
                                [mask, this](int64_t x, int64_t y) { return mask[y * cols + x] != 0; });
        // Eye and target are in the grid, so is every cell between them.
        const uint8_t* from = mask + er * cols + ec;
        const size_t k = static_cast<size_t>((dy + r) * (2 * r + 1) + (dx + r));
        for (uint32_t i = cache.line_first[k]; i < cache.line_first[k + 1]; ++i)
            if (from[cache.line_steps[i]]) return true;
        return false;
    }
};

// The cells strictly between (0, 0) and every (dx, dy) within `reach`, as offsets in a grid of
// `cols` columns, in walk order. Lines depend only on the offset, so one table serves every eye.
void build_sight_lines(FogBucketCache& cache, int64_t reach, int64_t cols) {
    if (cache.line_reach == reach && cache.line_cols == cols) return;
    cache.line_reach = reach;
    cache.line_cols = cols;
    cache.line_first.clear();
    cache.line_steps.clear();
    for (int64_t dy = -reach; dy <= reach; ++dy) {
        for (int64_t dx = -reach; dx <= reach; ++dx) {
            cache.line_first.push_back(static_cast<uint32_t>(cache.line_steps.size()));
            if (dx == 0 && dy == 0) continue;
            walk_line(0, 0, dx, dy, [&](int64_t x, int64_t y) {
                cache.line_steps.push_back(static_cast<int32_t>(y * cols + x));
                return false;
            });
        }
    }
    cache.line_first.push_back(static_cast<uint32_t>(cache.line_steps.size()));
}

}  // namespace

void fow_mark_visible(std::vector<uint8_t>& grid, const std::vector<std::vector<Terrain>>& terrain,
                      size_t cols, size_t rows, Position eye, float radius, float cell_size) {
    const int64_t c = static_cast<int64_t>(cols);
    const int64_t r = static_cast<int64_t>(rows);
    const auto mountain = [&terrain](int64_t x, int64_t y) {
        return terrain[static_cast<size_t>(y)][static_cast<size_t>(x)] == Terrain::Mountain;
    };
    mark_visible(grid.data(), c, r, eye, radius, cell_size, [&](int64_t ec, int64_t er, int64_t col, int64_t row) {
        return line_blocked(ec, er, col, row, c, r, mountain);
    });
}

std::vector<uint8_t> compute_fow_for_player(const std::vector<Unit>& units,
                                            const std::vector<Building>& buildings,
                                            const GameMap& map, float vision_mult, PlayerId seat,
                                            FogBucketCache& cache) {
    std::vector<uint8_t> grid(map.cols * map.rows, 0);
    reset_cache(cache, map);
    for (const Unit& u : units) {
        if (u.owner != seat) continue;
        const float r = unit_stats(u.unit_type).vision_radius * vision_mult;
        const int32_t bx = sat_cast<int32_t>(u.pos.x / FOG_BUCKET_SIZE);
        const int32_t by = sat_cast<int32_t>(u.pos.y / FOG_BUCKET_SIZE);
        FogBucket& b = bucket_for(cache, bx, by, u.pos);
        if (r > b.radius) {
            b.eye = u.pos;
            b.radius = r;
        }
    }
    // One flat copy of the Mountains for all eyes, and the lines for the usual sight radii.
    const int64_t cols = static_cast<int64_t>(map.cols);
    const int64_t rows = static_cast<int64_t>(map.rows);
    cache.mountains.resize(map.cols * map.rows);
    for (size_t y = 0; y < map.rows; ++y)
        for (size_t x = 0; x < map.cols; ++x)
            cache.mountains[y * map.cols + x] = map.tiles[y][x] == Terrain::Mountain ? 1 : 0;
    build_sight_lines(cache, SIGHT_LINE_REACH, cols);
    const MaskLines blocked{cache, cols, rows};
    for (const FogBucket& b : cache.buckets)
        mark_visible(grid.data(), cols, rows, b.eye, b.radius, map.cell_size, blocked);
    for (const Building& b : buildings) {
        if (b.owner != seat) continue;
        const float r = building_vision_radius(b.kind);  // not scaled by vision_mult
        mark_visible(grid.data(), cols, rows, b.pos, r, map.cell_size, blocked);
    }
    return grid;
}

}  // namespace quill
