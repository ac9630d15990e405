// Uniform bucket grids of entity indices: the broad phase of every radius search in the tick.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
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
struct SpatialGrid {
    std::vector<std::vector<size_t>> cells;  // cell (cx, cy) at cx + cy * cols
    std::vector<size_t> occupied;            // cells filled since the last refill, first use first
    size_t cols = 0;
    size_t rows = 0;
    float inv_cell_size = 0.0f;

    // A grid covering width x height world units, with trunc(size * inv) + 2 cells per axis
    // (127 x 127 for the 2,500-unit world with 20-unit cells, 14 x 14 with 200-unit cells).
    static SpatialGrid new_for_world(float width, float height, float inv_cell_size);

    // Refills from the units (index = position in the list). Reuses every cell's storage.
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
        clear();
        for (size_t i = 0; i < list.size(); ++i) insert(i, list[i].pos.x, list[i].pos.y);
    }

    // Empties the occupied cells only, keeping their storage.
    void clear();
    // Appends entity index i to the cell of (x, y).
    void insert(size_t i, float x, float y);
};

// Lazy walk over the cells of a query rectangle; usable in a range-for and stoppable early.
class RadiusQuery {
public:
    struct Sentinel {};

    class Iterator {
    public:
        size_t operator*() const { return (*cell_)[pos_]; }
        Iterator& operator++() {
            ++pos_;
            settle();
            return *this;
        }
        bool operator==(Sentinel) const { return cell_ == nullptr; }

    private:
        friend class RadiusQuery;
        Iterator(const SpatialGrid* grid, size_t x0, size_t x1, size_t y0, size_t y1)
            : grid_(grid), x0_(x0), x1_(x1), y1_(y1), cx_(x0), cy_(y0) {
            if (x0 > x1 || y0 > y1) return;  // a negative radius covers no cell
            cell_ = &grid_->cells[cx_ + cy_ * grid_->cols];
            settle();
        }
        // Moves to the next stored index, stepping over exhausted cells in row-major order.
        void settle() {
            while (pos_ >= cell_->size()) {
                pos_ = 0;
                if (cx_ < x1_) {
                    ++cx_;
                } else if (cy_ < y1_) {
                    cx_ = x0_;
                    ++cy_;
                } else {
                    cell_ = nullptr;
                    return;
                }
                cell_ = &grid_->cells[cx_ + cy_ * grid_->cols];
            }
        }

        const SpatialGrid* grid_;
        size_t x0_, x1_, y1_;
        size_t cx_, cy_;
        const std::vector<size_t>* cell_ = nullptr;
        size_t pos_ = 0;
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

}  // namespace quill
