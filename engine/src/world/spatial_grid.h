// Uniform bucket grids of entity indices: the broad phase of every radius search in the tick.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/f32.h"

namespace quill {

struct Unit;
struct Building;

// Inverse cell sizes of the match's grids: 20-unit cells for units, 200-unit cells for buildings.
inline constexpr float UNIT_GRID_INV_CELL_SIZE = 0.05f;
inline constexpr float BUILDING_GRID_INV_CELL_SIZE = 0.005f;

class RadiusQuery;

// Entity indices bucketed by cell. A query answers with a superset of the entities within
// the radius; callers test the exact distance themselves. Between refills the grid describes
// the positions at its last refill.
//
// Stored cell by cell in one array (cell (cx, cy) at cx + cy * cols), so the cells of a query
// row lie side by side and a refill reuses the same storage every tick: once it has held the
// largest list, refilling allocates nothing.
struct SpatialGrid {
    size_t cols = 0;
    size_t rows = 0;
    float inv_cell_size = 0.0f;
    std::vector<uint32_t> cell_start;  // cols * rows + 1 entries: cell c holds items[cell_start[c]..cell_start[c + 1])
    std::vector<uint32_t> items;       // entity indices, cell by cell, ascending within a cell
    std::vector<size_t> occupied;      // cells filled at the last refill, in order of first use
    std::vector<uint32_t> item_cell;   // refill scratch: the cell of each entity

    // A grid covering width x height world units, with trunc(size * inv) + 2 cells per axis
    // (127 x 127 for the 2,500-unit world with 20-unit cells, 14 x 14 with 200-unit cells).
    static SpatialGrid new_for_world(float width, float height, float inv_cell_size);

    size_t cell_count() const { return cols * rows; }
    // The entity indices filed under cell c, ascending.
    std::span<const uint32_t> cell(size_t c) const {
        return {items.data() + cell_start[c], items.data() + cell_start[c + 1]};
    }

    // Refills from the units (index = position in the list).
    void rebuild(const std::vector<Unit>& units);
    // Refills from the buildings (index = position in the list).
    void rebuild_from(const std::vector<Building>& buildings);

    // Indices in the cells covering the square around (x, y) with half-side r: rows ascending,
    // columns ascending within a row, stored (ascending) order within a cell. Lazy; nothing
    // may refill the grid while the query is in use. Requires cols >= 1 and rows >= 1.
    RadiusQuery query_radius(float x, float y, float r) const;

    // Cell index a position is filed under: border positions go to the higher cell, positions
    // beyond the grid to the last column or row, negative ones and NaN to the first.
    size_t cell_of(float x, float y) const;

    // Refill from any list whose elements have a `pos` with `x` and `y`.
    template <typename Entity>
    void refill(const std::vector<Entity>& list) {
        item_cell.resize(list.size());
        for (size_t i = 0; i < list.size(); ++i)
            item_cell[i] = static_cast<uint32_t>(cell_of(list[i].pos.x, list[i].pos.y));
        fill_from_item_cells();
    }

private:
    // Counting sort of the indices by item_cell: stable, so ascending within a cell.
    void fill_from_item_cells();
};

// Lazy walk over the cells of a query rectangle; usable in a range-for and stoppable early.
// Each row of the rectangle is one run of the grid's array.
class RadiusQuery {
public:
    struct Sentinel {};

    class Iterator {
    public:
        size_t operator*() const { return *at_; }
        Iterator& operator++() {
            ++at_;
            settle();
            return *this;
        }
        bool operator==(Sentinel) const { return at_ == nullptr; }

    private:
        friend class RadiusQuery;
        Iterator(const SpatialGrid* grid, size_t x0, size_t x1, size_t y0, size_t y1)
            : grid_(grid), x0_(x0), x1_(x1), y_(y0), y1_(y1) {
            if (x0 > x1 || y0 > y1) return;  // a negative radius covers no cell
            enter_row();
            settle();
        }
        void enter_row() {
            const size_t first = x0_ + y_ * grid_->cols;
            at_ = grid_->items.data() + grid_->cell_start[first];
            row_end_ = grid_->items.data() + grid_->cell_start[first + (x1_ - x0_) + 1];
        }
        // Moves past exhausted rows.
        void settle() {
            while (at_ == row_end_) {
                if (y_ == y1_) {
                    at_ = nullptr;
                    return;
                }
                ++y_;
                enter_row();
            }
        }

        const SpatialGrid* grid_;
        size_t x0_, x1_, y_, y1_;
        const uint32_t* at_ = nullptr;
        const uint32_t* row_end_ = nullptr;
    };

    Iterator begin() const { return Iterator(grid_, x0_, x1_, y0_, y1_); }
    Sentinel end() const { return {}; }

private:
    friend struct SpatialGrid;
    RadiusQuery(const SpatialGrid* grid, size_t x0, size_t x1, size_t y0, size_t y1)
        : grid_(grid), x0_(x0), x1_(x1), y0_(y0), y1_(y1) {}

    const SpatialGrid* grid_;
    size_t x0_, x1_, y0_, y1_;
};

// Every search of the tick files and looks up positions: both are inline.

inline size_t SpatialGrid::cell_of(float x, float y) const {
    const size_t last_col = cols == 0 ? 0 : cols - 1;
    const size_t last_row = rows == 0 ? 0 : rows - 1;
    const size_t cx = std::min(last_col, sat_cast<size_t>(x * inv_cell_size));
    const size_t cy = std::min(last_row, sat_cast<size_t>(y * inv_cell_size));
    return cx + cy * cols;
}

inline RadiusQuery SpatialGrid::query_radius(float x, float y, float r) const {
    const auto clamp_to = [](float v, size_t count) {
        const int64_t c = sat_cast<int32_t>(v);
        return static_cast<size_t>(std::clamp<int64_t>(c, 0, static_cast<int64_t>(count) - 1));
    };
    const size_t x0 = clamp_to((x - r) * inv_cell_size, cols);
    const size_t x1 = clamp_to((x + r) * inv_cell_size, cols);
    const size_t y0 = clamp_to((y - r) * inv_cell_size, rows);
    const size_t y1 = clamp_to((y + r) * inv_cell_size, rows);
    return RadiusQuery(this, x0, x1, y0, y1);
}

}  // namespace quill
