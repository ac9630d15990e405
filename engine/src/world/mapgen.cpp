// Map generation: bases, hill and mountain automata, resource nodes, star spawns, corridors, ramps.
// Every draw and every f32 step is in a fixed order: replays and network clients regenerate
// the same map from the seed, so changing any of it breaks them.
#include "world/mapgen.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "core/f32.h"
#include "core/ipnsort.h"
#include "world/map.h"

namespace quill {

namespace {

// Size of one generation cell in world units; positions map to cells by dividing by it, so a
// 2500-wide map has 125 columns.
constexpr float GEN_CELL = 20.0f;
// Number of passes place_bases makes; each failed pass shrinks the squared minimum distance before
// the next.
constexpr int BASE_PASSES = 8;
// Candidate positions tried per base within one pass; each attempt takes two draws, x then y.
constexpr int BASE_ATTEMPTS = 600;
// Applied to the squared distance, so the distance itself shrinks by 0.8 per failed pass: 1400
// becomes 1120, then 896.
constexpr float BASE_SHRINK = 0.64f;
// Compared against the square root of dist_sq with a strict less-than, so a cell centre exactly
// 150 away is not cleared.
constexpr float BASE_CLEAR_RADIUS = 150.0f;
// Attempts per node in asymmetric placement; a node that uses them all up is skipped.
constexpr int NODE_ATTEMPTS = 500;
// One budget shared by all pairs of a symmetric phase, not one per pair.
constexpr int SYMMETRIC_PHASE_ATTEMPTS = 3000;
// Squared minimum node spacing (200 units), so comparisons against dist_sq need no square root.
constexpr float NODE_SPACING_SQ = 40000.0f;
// Attempts per star; a star that uses them all up is skipped.
constexpr int STAR_ATTEMPTS = 100;
// Squared minimum distance from a star to any base, 400 units.
constexpr float STAR_BASE_DIST_SQ = 160000.0f;
// Squared minimum distance between two stars, 100 units.
constexpr float STAR_SPACING_SQ = 10000.0f;

// One candidate of trim_to_coverage. It has the size of the (usize, usize, u32) records the
// published sort was run on: the sort's small-sort choice depends on it.
struct CoverageRecord {
    // Row comes before column, so each record holds (y, x, key).
    uint64_t row;
    uint64_t col;
    // Neighbour count times 1000 plus a draw below 1000; the only field the sort compares.
    uint32_t key;
};
// Two 8-byte fields, a 4-byte key and 4 bytes of padding.
static_assert(sizeof(CoverageRecord) == 24);

// Used when placement falls short, indexed by the number of bases already placed; with np clamped
// to at most 8 the index stays inside the table. These positions are not checked against the
// spacing rule.
constexpr std::array<Position, 8> FALLBACK_BASES = {{
    {150.0f, 150.0f}, {1250.0f, 150.0f}, {2350.0f, 150.0f}, {2350.0f, 750.0f},
    {2350.0f, 1350.0f}, {1250.0f, 1350.0f}, {150.0f, 1350.0f}, {150.0f, 750.0f},
}};

// Picks base positions by rejection sampling with a shrinking minimum distance. The starting
// distance is max(1400 / sqrt(np - 1), 500): 1400 for two seats, 700 for five, about 529 for
// eight. Each pass restarts from an empty list and stops at the first base that fails all its
// attempts; draws continue on the same rng across passes. In symmetric mode only one base is drawn
// and its point mirror becomes the second.
std::vector<Position> place_bases(ChaCha8Rng& rng, uint64_t np, bool symmetric, float width,
                                  float height) {
    // The max with 1 below keeps the divisor at least 1 for np of 1.
    const float npm1 = static_cast<float>(np - 1);
    const float spread = std::max(1400.0f / std::sqrt(std::max(npm1, 1.0f)), 500.0f);
    float min_sq = spread * spread;
    // Symmetric placement draws only base 0; base 1 is its mirror, added after the passes.
    const uint64_t n_place = symmetric ? 1 : np;
    // Candidates are drawn from [200, size - 200) on each axis.
    const float x_hi = width + (-200.0f);
    const float y_hi = height + (-200.0f);

    std::vector<Position> bases;
    // Passes count from 1 to BASE_PASSES; the pass number is not used otherwise.
    for (int pass = 1; pass <= BASE_PASSES; ++pass) {
        bases.clear();
        bool all_placed = true;
        // The loop ends at the first base that could not be placed, so later bases of that pass
        // take no draws.
        for (uint64_t i = 0; i < n_place && all_placed; ++i) {
            bool placed = false;
            for (int attempt = 0; attempt < BASE_ATTEMPTS && !placed; ++attempt) {
                // x is drawn before y; swapping them changes every later draw.
                const float x = rng.gen_range_f32(200.0f, x_hi);
                const float y = rng.gen_range_f32(200.0f, y_hi);
                bool fail = false;
                if (symmetric) {
                    // 2x - width is the x offset between the candidate and its mirror (width - x),
                    // so this tests how far base 0 would be from base 1.
                    const float mx = (x - width) + x;
                    const float my = (y - height) + y;
                    fail = mx * mx + my * my < min_sq;
                }
                // In symmetric mode the list is empty while base 0 is drawn, so only the mirror
                // test applies.
                for (const Position& b : bases) {
                    if (fail) break;
                    fail = dist_sq({x, y}, b) < min_sq;
                }
                if (!fail) {
                    bases.push_back({x, y});
                    placed = true;
                }
            }
            all_placed = placed;
        }
        // A full pass ends the search; only a failed pass shrinks the distance.
        if (all_placed) break;
        min_sq = min_sq * BASE_SHRINK;
    }
    // Mirrors only a successful base 0; if every pass failed the list is empty and both bases come
    // from the fallback table.
    if (symmetric && bases.size() == 1) {
        bases.push_back({width - bases[0].x, height - bases[0].y});
    }
    while (bases.size() < np) bases.push_back(FALLBACK_BASES[bases.size()]);
    return bases;
}

// Seeds the mask with one draw per cell, then runs the automaton passes times; passes of 0 leave
// the raw scatter. Only the seeding draws.
void grow_mask(MaskGrid& grid, uint32_t scatter, uint32_t passes, int32_t radius,
               uint32_t born, uint32_t survive, ChaCha8Rng& rng) {
    seed_mask(grid, scatter, rng);
    for (uint32_t p = 0; p < passes; ++p) smooth_mask(grid, radius, born, survive);
}

// Calls f(cx, cy) for every cell whose centre lies strictly within 150 of a base.
template <typename F>
void for_cells_near_bases(uint64_t cols, uint64_t rows, const std::vector<Position>& bases,
                          F&& f) {
    // Cells are visited row by row; the break after the first matching base means a cell near
    // several bases is reported once.
    for (uint64_t cy = 0; cy < rows; ++cy) {
        const float center_y = cell_center(static_cast<int64_t>(cy), GEN_CELL);
        for (uint64_t cx = 0; cx < cols; ++cx) {
            const Position c{cell_center(static_cast<int64_t>(cx), GEN_CELL), center_y};
            for (const Position& b : bases) {
                if (std::sqrt(dist_sq(c, b)) < BASE_CLEAR_RADIUS) {
                    f(cx, cy);
                    break;
                }
            }
        }
    }
}

// Shared checks and bookkeeping for both node placement modes. Placing a node clears mountains in
// tiles, so later acceptability checks see the cleared cells; nodes holds the result and is moved
// out at the end.
struct NodePlacer {
    TerrainGrid& tiles;
    uint64_t cols;
    uint64_t rows;
    std::vector<ResourceNode> nodes;

    // Accepts a position whose cell lies inside the grid and is not Mountain.
    bool acceptable(Position p) const {
        const int32_t cx = cell_of(p.x, GEN_CELL);
        const int32_t cy = cell_of(p.y, GEN_CELL);
        return cell_in_grid(cx, cy, cols, rows) && tiles[cy][cx] != Terrain::Mountain;
    }
    // True when the position is closer than 200 to any node placed so far.
    bool near_node(Position p) const {
        for (const ResourceNode& n : nodes) {
            if (dist_sq(p, n.pos) < NODE_SPACING_SQ) return true;
        }
        return false;
    }
    // A mirrored pair needs both ends acceptable and away from existing nodes, and the two ends at
    // least 200 apart, which rejects points close to the map centre.
    bool pair_acceptable(Position p, Position m) const {
        return acceptable(p) && acceptable(m) && !near_node(p) && !near_node(m) &&
               dist_sq(p, m) >= NODE_SPACING_SQ;
    }
    // Clearing takes no draws, so the only draw here is the richness.
    float clear_and_draw_richness(Position p, ChaCha8Rng& rng) {
        GameMap::clear_mountains_around(tiles, cols, rows, p, 1);
        return draw_richness(rng);
    }
    // The draw lies in [0, 1.5), so the richness lies in [0.5, 2.0); each addition is its own f32
    // step.
    static float draw_richness(ChaCha8Rng& rng) {
        float r = rng.gen_range_f32(0.0f, 1.5f);
        r = r + 0.0f;
        return r + 0.5f;
    }
    // Both ends share one richness draw, so mirrored nodes match bit for bit; p is pushed before
    // m, so each pair sits at an even index and the next odd one.
    void place_pair(Position p, Position m, ChaCha8Rng& rng) {
        GameMap::clear_mountains_around(tiles, cols, rows, p, 1);
        GameMap::clear_mountains_around(tiles, cols, rows, m, 1);
        const float richness = draw_richness(rng);
        nodes.push_back({p, richness, std::nullopt});
        nodes.push_back({m, richness, std::nullopt});
    }
};

// Asymmetric maps draw wanted nodes one at a time anywhere in [100, size - 100). Symmetric maps
// first place two mirrored pairs 150 to 350 from base 0, then up to (wanted - 4) / 2 mirrored
// pairs in the central 60% of the map. Either mode can return fewer nodes than wanted when
// attempts run out.
std::vector<ResourceNode> place_nodes(TerrainGrid& tiles, uint64_t cols, uint64_t rows,
                                      uint64_t wanted, bool symmetric,
                                      const std::vector<Position>& bases, float width,
                                      float height, ChaCha8Rng& rng) {
    NodePlacer placer{tiles, cols, rows, {}};
    if (!symmetric) {
        const float x_hi = width - 100.0f;
        const float y_hi = height - 100.0f;
        for (uint64_t i = 0; i < wanted; ++i) {
            for (int attempt = 0; attempt < NODE_ATTEMPTS; ++attempt) {
                const float x = rng.gen_range_f32(100.0f, x_hi);
                const float y = rng.gen_range_f32(100.0f, y_hi);
                const Position p{x, y};
                // A rejected attempt still used its two draws.
                if (!placer.acceptable(p) || placer.near_node(p)) continue;
                const float richness = placer.clear_and_draw_richness(p, rng);
                placer.nodes.push_back({p, richness, std::nullopt});
                break;
            }
        }
        return std::move(placer.nodes);
    }

    // Two mirrored pairs around the first base come first, whatever the wanted count.
    const Position b0 = bases[0];
    // Near-base points are clamped into [80, size - 80], so a clamped point can end up closer to
    // base 0 than 150.
    const float x_max = width - 80.0f;
    const float y_max = height - 80.0f;
    uint64_t near_pairs = 0;
    for (int attempt = 0; attempt < SYMMETRIC_PHASE_ATTEMPTS && near_pairs < 2; ++attempt) {
        // Angle in [0, 2π) and distance in [150, 350), drawn in that order.
        const float a = rng.gen_range_f32(0.0f, 6.2831855f);
        const float d = rng.gen_range_f32(150.0f, 350.0f);
        float px = d * std::cos(a) + b0.x;
        float py = d * std::sin(a) + b0.y;
        if (px < 80.0f) px = 80.0f;
        if (px > x_max) px = x_max;
        if (py < 80.0f) py = 80.0f;
        if (py > y_max) py = y_max;
        const Position p{px, py};
        // The point mirror through the map centre, as for the bases.
        const Position m{width - p.x, height - p.y};
        if (!placer.pair_acceptable(p, m)) continue;
        placer.place_pair(p, m, rng);
        near_pairs += 1;
    }

    // Counts pairs after the near-base nodes: wanted 10 with two near pairs gives (10 - 4) / 2 = 3
    // pairs, 10 nodes in all; wanted 7 gives one pair, 6 nodes; wanted 3 gives none, and the test
    // makes it 0 instead of wrapping below zero.
    const uint64_t pairs_wanted = wanted < 2 * near_pairs ? 0 : (wanted - 2 * near_pairs) / 2;
    // Open pairs are drawn from [0.2, 0.8) of each side.
    const float x_lo = 0.2f * width;
    const float x_hi = 0.8f * width;
    const float y_lo = 0.2f * height;
    const float y_hi = 0.8f * height;
    uint64_t open_pairs = 0;
    for (int attempt = 0; attempt < SYMMETRIC_PHASE_ATTEMPTS && open_pairs < pairs_wanted;
         ++attempt) {
        const float x = rng.gen_range_f32(x_lo, x_hi);
        const float y = rng.gen_range_f32(y_lo, y_hi);
        const Position p{x, y};
        const Position m{width - p.x, height - p.y};
        if (!placer.pair_acceptable(p, m)) continue;
        placer.place_pair(p, m, rng);
        open_pairs += 1;
    }
    return std::move(placer.nodes);
}

// Places stars in list order: for each (tier, count) entry, count stars of that tier, each with up
// to STAR_ATTEMPTS tries. A star must sit on a non-mountain cell inside the grid, 400 or more from
// every base and 100 or more from every earlier star. The tiles are only read here; mountains
// around the stars are cleared afterwards by the caller.
std::vector<StarSpawn> place_stars(const TerrainGrid& tiles, uint64_t cols, uint64_t rows,
                                   const TerrainGenConfig& config,
                                   const std::vector<Position>& bases, float width,
                                   float height, ChaCha8Rng& rng) {
    const std::vector<std::pair<StarTier, uint32_t>> default_list = {
        {StarTier::Weak, 4}, {StarTier::Medium, 2}, {StarTier::Strong, 1}};
    // A configured list replaces the default completely, so an empty list gives no stars.
    const auto& list = config.star_count_config ? *config.star_count_config : default_list;
    const float x_hi = width - 200.0f;
    const float y_hi = height - 200.0f;
    std::vector<StarSpawn> spawns;
    for (const auto& [tier, count] : list) {
        for (uint32_t s = 0; s < count; ++s) {
            for (int attempt = 0; attempt < STAR_ATTEMPTS; ++attempt) {
                const float x = rng.gen_range_f32(200.0f, x_hi);
                const float y = rng.gen_range_f32(200.0f, y_hi);
                const Position p{x, y};
                const int32_t cx = cell_of(x, GEN_CELL);
                const int32_t cy = cell_of(y, GEN_CELL);
                if (!cell_in_grid(cx, cy, cols, rows) || tiles[cy][cx] == Terrain::Mountain) {
                    continue;
                }
                // Checks bases first, then the stars placed so far.
                const auto too_close = [&]() {
                    for (const Position& b : bases) {
                        if (dist_sq(p, b) < STAR_BASE_DIST_SQ) return true;
                    }
                    for (const StarSpawn& other : spawns) {
                        if (dist_sq(p, other.pos) < STAR_SPACING_SQ) return true;
                    }
                    return false;
                };
                if (too_close()) continue;
                spawns.push_back({p, tier});
                break;
            }
        }
    }
    return spawns;
}

}  // namespace

// Takes base 0's region from flood_fill. For each later base outside that region it runs a
// breadth-first search that starts from the region's cells next to a mountain and may step into
// any cell, stopping when it reaches a cell of that base's own region. Each cell of the path and
// its eight neighbours become Flat, which flattens hills too. The region is refilled after each
// carve, so later bases can reach through earlier corridors.
void connect_bases(TerrainGrid& tiles, uint64_t cols, uint64_t rows,
                   const std::vector<Position>& bases) {
    // Cell of a base: position divided by the cell size, cast with saturation.
    const auto base_cell = [](Position b) {
        return std::pair<uint64_t, uint64_t>{sat_cast<uint64_t>(b.x / GEN_CELL),
                                             sat_cast<uint64_t>(b.y / GEN_CELL)};
    };
    const auto [b0x, b0y] = base_cell(bases[0]);
    CellGrid reach = GameMap::flood_fill(tiles, cols, rows, b0x, b0y);
    const uint64_t cells = cols * rows;
    constexpr uint64_t NO_PARENT = UINT64_MAX;
    std::vector<uint8_t> visited;
    std::vector<uint64_t> parent;
    std::vector<uint64_t> queue;

    for (size_t i = 1; i < bases.size(); ++i) {
        const auto [bx, by] = base_cell(bases[i]);
        // The bounds check comes first because reach is only indexed inside the grid.
        if (bx < cols && by < rows && reach[by][bx]) continue;
        // When this region has no cells, as for a base on a mountain, the search finds nothing and
        // the base is skipped.
        const CellGrid target = GameMap::flood_fill(tiles, cols, rows, bx, by);

        // The buffers are reused across bases and reset for each search.
        visited.assign(cells, 0);
        parent.assign(cells, NO_PARENT);
        queue.clear();
        const auto is_mountain = [&](uint64_t x, uint64_t y) {
            return x < cols && y < rows && tiles[y][x] == Terrain::Mountain;
        };
        // Sources are added in row-major order; together with the step order this decides between
        // paths of equal length.
        for (uint64_t y = 0; y < rows; ++y) {
            for (uint64_t x = 0; x < cols; ++x) {
                if (!reach[y][x]) continue;
                // x + 1 and y + 1 are bounds-checked inside is_mountain; x - 1 and y - 1 need the
                // guard to avoid unsigned wrap.
                const bool by_mountain = is_mountain(x + 1, y) ||
                                         (x > 0 && is_mountain(x - 1, y)) ||
                                         is_mountain(x, y + 1) ||
                                         (y > 0 && is_mountain(x, y - 1));
                if (!by_mountain) continue;
                // Sources keep NO_PARENT, which is where the path walk back stops.
                visited[y * cols + x] = 1;
                queue.push_back(y * cols + x);
            }
        }

        uint64_t found = NO_PARENT;
        for (size_t head = 0; head < queue.size() && found == NO_PARENT; ++head) {
            const uint64_t cur = queue[head];
            const uint64_t x = cur % cols;
            const uint64_t y = cur / cols;
            // Right, left, down, up: the first cell of the target region found wins.
            const std::array<std::pair<int64_t, int64_t>, 4> steps = {
                {{1, 0}, {-1, 0}, {0, 1}, {0, -1}}};
            for (const auto& [sx, sy] : steps) {
                const int64_t nx = static_cast<int64_t>(x) + sx;
                const int64_t ny = static_cast<int64_t>(y) + sy;
                if (!cell_in_grid(nx, ny, cols, rows)) continue;
                const uint64_t idx = static_cast<uint64_t>(ny) * cols + static_cast<uint64_t>(nx);
                if (visited[idx]) continue;
                visited[idx] = 1;
                parent[idx] = cur;
                // A target cell is tested when it is first discovered, not when it is dequeued,
                // and is never queued itself.
                if (target[ny][nx]) {
                    found = idx;
                    break;
                }
                queue.push_back(idx);
            }
        }
        // No path found: this base stays unconnected and the next one is tried.
        if (found == NO_PARENT) continue;

        // Walks from the found target cell back to its source, flattening a 3x3 block at each
        // step, both ends included; blocks are clipped at the grid edge.
        for (uint64_t cur = found;;) {
            const int64_t x = static_cast<int64_t>(cur % cols);
            const int64_t y = static_cast<int64_t>(cur / cols);
            for (int64_t dy = -1; dy <= 1; ++dy) {
                for (int64_t dx = -1; dx <= 1; ++dx) {
                    if (cell_in_grid(x + dx, y + dy, cols, rows)) tiles[y + dy][x + dx] = Terrain::Flat;
                }
            }
            if (parent[cur] == NO_PARENT) break;
            cur = parent[cur];
        }
        reach = GameMap::flood_fill(tiles, cols, rows, b0x, b0y);
    }
}

// Decides from a copy, so cells turned into ramps in this pass do not count as neighbours and
// never spread. Only HighGround counts, diagonals included; Mountain, HighGround and existing Ramp
// cells keep their terrain.
void mark_ramps(TerrainGrid& tiles, uint64_t cols, uint64_t rows) {
    const TerrainGrid before = tiles;
    for (uint64_t y = 0; y < rows; ++y) {
        for (uint64_t x = 0; x < cols; ++x) {
            if (before[y][x] != Terrain::Flat) continue;
            bool by_hill = false;
            for (int64_t dy = -1; dy <= 1 && !by_hill; ++dy) {
                for (int64_t dx = -1; dx <= 1 && !by_hill; ++dx) {
                    if (dx == 0 && dy == 0) continue;
                    const int64_t nx = static_cast<int64_t>(x) + dx;
                    const int64_t ny = static_cast<int64_t>(y) + dy;
                    by_hill = cell_in_grid(nx, ny, cols, rows) &&
                              before[ny][nx] == Terrain::HighGround;
                }
            }
            if (by_hill) tiles[y][x] = Terrain::Ramp;
        }
    }
}

// The target is pct% of all cells, rounded down: 24% of 2500 gives 600. Each trim recounts
// neighbours on the mask as it stands, so the second trim works on the thinned mask. With 1000 set
// cells that is 1000 draws to reach 800, then 800 to reach 600. Small groups are dropped even when
// nothing was trimmed, which can leave fewer cells than target; a percentage above 100 gives a
// target above the cell count and never trims.
void limit_coverage(MaskGrid& grid, std::optional<uint32_t> pct, ChaCha8Rng& rng) {
    if (!pct) return;
    const uint64_t target = static_cast<uint64_t>(*pct) * grid.cols * grid.rows / 100;
    // The same count that trim_to_coverage recomputes, taken here only to choose the halfway
    // target.
    const uint64_t count = grid.count();
    if (count > target) {
        trim_to_coverage(grid, (count + target) / 2, rng);
        trim_to_coverage(grid, target, rng);
    }
    remove_small_blobs(grid, 3);
}

// Sums the raw bytes; set() only writes 0 or 1, so this is the number of set cells.
uint64_t MaskGrid::count() const {
    uint64_t n = 0;
    for (uint8_t c : cells) n += c;
    return n;
}

// 0.55 × 24 = 13.2 gives 13; 0.5 × 5 = 2.5 gives 3 because std::round rounds halves away from
// zero. The negated test also lifts negative values and NaN to 1.
uint32_t automaton_threshold(float frac, float kernel_cells) {
    float n = std::round(frac * kernel_cells);
    if (!(n >= 1.0f)) n = 1.0f;  // also catches NaN
    return sat_cast<uint32_t>(n);
}

// A scatter of 0 sets nothing and one of 100 or more sets everything, but every cell still takes
// its draw.
void seed_mask(MaskGrid& grid, uint32_t scatter, ChaCha8Rng& rng) {
    for (uint64_t y = 0; y < grid.rows; ++y) {
        for (uint64_t x = 0; x < grid.cols; ++x) {
            grid.set(x, y, rng.gen_range_u32(0, 100) < scatter);
        }
    }
}

// Builds the summed-area table from the mask as it was before this pass, then overwrites each
// cell, so every cell is decided from the old state although the grid is updated in place. Windows
// are clipped at the edges; n counts the set cells in the window minus the cell itself. A cell
// becomes set when n reaches born, or when it was set and n reaches survive. With radius 0 the
// window is the cell alone, so n is 0 and, with thresholds of at least 1, every cell clears.
void smooth_mask(MaskGrid& grid, int32_t radius, uint32_t born, uint32_t survive) {
    const uint64_t cols = grid.cols;
    const uint64_t rows = grid.rows;
    if (radius < 0) {
        std::fill(grid.cells.begin(), grid.cells.end(), 0);
        return;
    }
    // Window sums from a summed-area table: the cost does not depend on the radius.
    const uint64_t stride = cols + 1;
    // One extra row and column of zeros at the top and left, so window lookups need no edge cases.
    std::vector<uint32_t> sums(stride * (rows + 1), 0);
    for (uint64_t y = 0; y < rows; ++y) {
        uint32_t row_sum = 0;
        for (uint64_t x = 0; x < cols; ++x) {
            row_sum += grid.cells[y * cols + x];
            // The row's running sum plus the table entry above it.
            sums[(y + 1) * stride + x + 1] = sums[y * stride + x + 1] + row_sum;
        }
    }
    // Signed arithmetic so x - r can go below zero before clamping.
    const int64_t r = radius;
    const int64_t last_x = static_cast<int64_t>(cols) - 1;
    const int64_t last_y = static_cast<int64_t>(rows) - 1;
    for (uint64_t y = 0; y < rows; ++y) {
        // y0 is inclusive and y1 exclusive; a radius wider than the grid clamps to the whole grid.
        const uint64_t y0 = static_cast<uint64_t>(std::max<int64_t>(static_cast<int64_t>(y) - r, 0));
        const uint64_t y1 = static_cast<uint64_t>(std::min<int64_t>(static_cast<int64_t>(y) + r, last_y)) + 1;
        for (uint64_t x = 0; x < cols; ++x) {
            const uint64_t x0 = static_cast<uint64_t>(std::max<int64_t>(static_cast<int64_t>(x) - r, 0));
            const uint64_t x1 = static_cast<uint64_t>(std::min<int64_t>(static_cast<int64_t>(x) + r, last_x)) + 1;
            const uint8_t self = grid.cells[y * cols + x];
            // Inclusion-exclusion on the table; any intermediate unsigned wrap cancels out in the
            // final sum.
            const uint32_t window = sums[y1 * stride + x1] - sums[y0 * stride + x1] -
                                    sums[y1 * stride + x0] + sums[y0 * stride + x0];
            const uint32_t n = window - self;
            const bool set = n >= born || (self != 0 && n >= survive);
            grid.cells[y * cols + x] = set ? 1 : 0;
        }
    }
}

// Collects each 4-connected group by breadth-first search from its first cell in row-major order
// and clears the group when it has fewer than min_size cells. A min_size of 0 or 1 leaves
// everything; no draws are taken.
void remove_small_blobs(MaskGrid& grid, uint64_t min_size) {
    if (min_size <= 1) return;
    const uint64_t cols = grid.cols;
    const uint64_t rows = grid.rows;
    std::vector<uint8_t> seen(grid.cells.size(), 0);
    std::vector<uint64_t> group;
    for (uint64_t start = 0; start < grid.cells.size(); ++start) {
        if (!grid.cells[start] || seen[start]) continue;
        group.clear();
        group.push_back(start);
        seen[start] = 1;
        for (size_t head = 0; head < group.size(); ++head) {
            const uint64_t cur = group[head];
            const uint64_t x = cur % cols;
            const uint64_t y = cur / cols;
            const auto visit = [&](uint64_t idx) {
                if (grid.cells[idx] && !seen[idx]) {
                    seen[idx] = 1;
                    group.push_back(idx);
                }
            };
            // The column checks keep cur + 1 and cur - 1 from wrapping into the neighbouring row.
            if (x + 1 < cols) visit(cur + 1);
            if (x > 0) visit(cur - 1);
            if (y + 1 < rows) visit(cur + cols);
            if (y > 0) visit(cur - cols);
        }
        if (group.size() < min_size) {
            for (uint64_t idx : group) grid.cells[idx] = 0;
        }
    }
}

// Counts each set cell's eight neighbours on the mask as it stands before any clearing. The key n
// × 1000 + draw lets the neighbour count decide first: n = 3 with draw 999 gives 3999, still below
// n = 4 with draw 0. After an ascending sort the first count - target records are cleared. Two
// cells can share a key, and the unstable sort then decides their order, which is part of the
// fixed output.
void trim_to_coverage(MaskGrid& grid, uint64_t target, ChaCha8Rng& rng) {
    const uint64_t count = grid.count();
    if (count <= target) return;
    const uint64_t cols = grid.cols;
    const uint64_t rows = grid.rows;
    std::vector<CoverageRecord> records;
    // Exactly count records are pushed, one per set cell.
    records.reserve(count);
    for (uint64_t y = 0; y < rows; ++y) {
        for (uint64_t x = 0; x < cols; ++x) {
            if (!grid.at(x, y)) continue;
            uint32_t n = 0;
            for (int64_t dy = -1; dy <= 1; ++dy) {
                for (int64_t dx = -1; dx <= 1; ++dx) {
                    if (dx == 0 && dy == 0) continue;
                    const int64_t nx = static_cast<int64_t>(x) + dx;
                    const int64_t ny = static_cast<int64_t>(y) + dy;
                    if (cell_in_grid(nx, ny, cols, rows) && grid.at(nx, ny)) n += 1;
                }
            }
            const uint32_t key = n * 1000 + rng.gen_range_u32(0, 1000);
            records.push_back({y, x, key});
        }
    }
    ipnsort(std::span<CoverageRecord>(records),
            [](const CoverageRecord& a, const CoverageRecord& b) { return a.key < b.key; });
    // count - target cannot wrap, since count > target was checked at entry.
    for (uint64_t i = 0; i < count - target; ++i) grid.set(records[i].col, records[i].row, false);
}

// Runs every step on one rng in a fixed order: bases, hill seeding, mountain seeding, hill trims,
// mountain trims, nodes, then stars. Steps that do not draw can still change later draws by
// changing which candidates are accepted.
GameMap GameMap::generate_with_config(uint64_t seed, uint64_t players,
                                      const TerrainGenConfig& config, float width,
                                      float height) {
    // 1. Derived values.
    const uint64_t np = std::clamp<uint64_t>(players, 2, 8);
    // Tested on the raw player count, so 0, 1 and 2 players can be symmetric and 3 or more never
    // are.
    const bool symmetric = players < 3 && config.symmetric_two_player;
    // Rounded down: 2500 / 20 gives 125 columns.
    const uint64_t cols = sat_cast<uint64_t>(width / GEN_CELL);
    const uint64_t rows = sat_cast<uint64_t>(height / GEN_CELL);
    // (2r + 1)^2 - 1 as a wrapping i32: bounded settings never wrap, unbounded ones stay defined.
    const uint64_t side = 2 * static_cast<uint64_t>(static_cast<int64_t>(config.kernel_radius)) + 1;
    // Radius 2 gives side 5 and k = 24. A negative radius wraps: -3 gives side -5 modulo 2^64,
    // whose square is 25, so k is 24 again.
    const int32_t k = static_cast<int32_t>(static_cast<uint32_t>(side * side - 1));
    const float kf = static_cast<float>(k);
    const uint32_t hill_born = automaton_threshold(config.hill_born_frac, kf);
    const uint32_t hill_survive = automaton_threshold(config.hill_survive_frac, kf);
    const uint32_t mountain_born = automaton_threshold(config.mountain_born_frac, kf);
    const uint32_t mountain_survive = automaton_threshold(config.mountain_survive_frac, kf);
    ChaCha8Rng rng = ChaCha8Rng::seed_from_u64(seed);

    // 2. Bases.
    const std::vector<Position> bases = place_bases(rng, np, symmetric, width, height);

    // 3-4. Hills, then mountains.
    MaskGrid hills = MaskGrid::make(cols, rows);
    MaskGrid mountains = MaskGrid::make(cols, rows);
    // Flat maps skip the seeding, so the masks stay empty; the trims then find count 0 and draw
    // nothing. Scatter, passes and coverage settings cannot change a flat map.
    if (!config.flat_terrain) {
        grow_mask(hills, config.hill_scatter, config.hill_passes, config.kernel_radius,
                  hill_born, hill_survive, rng);
        grow_mask(mountains, config.mountain_scatter, config.mountain_passes,
                  config.kernel_radius, mountain_born, mountain_survive, rng);
    }

    // 5. Bases start on open ground.
    for_cells_near_bases(cols, rows, bases, [&](uint64_t cx, uint64_t cy) {
        hills.set(cx, cy, false);
        mountains.set(cx, cy, false);
    });

    // 6-7. Small groups, then coverage.
    remove_small_blobs(hills, config.hill_min_blob);
    remove_small_blobs(mountains, config.mountain_min_blob);
    // Hills are trimmed before mountains; both use the shared rng.
    limit_coverage(hills, config.hill_coverage_pct, rng);
    limit_coverage(mountains, config.mountain_coverage_pct, rng);

    // 8. Terrain: mountain wins over hill.
    // A named row: g++ 12 at -O3 takes the temporary row's free for a non-heap one.
    const std::vector<Terrain> flat_row(cols, Terrain::Flat);
    TerrainGrid tiles(rows, flat_row);
    for (uint64_t y = 0; y < rows; ++y) {
        for (uint64_t x = 0; x < cols; ++x) {
            // A cell set in both masks becomes Mountain.
            if (mountains.at(x, y)) {
                tiles[y][x] = Terrain::Mountain;
            } else if (hills.at(x, y)) {
                tiles[y][x] = Terrain::HighGround;
            }
        }
    }

    // 9. Point symmetry: the upper half turned by half a turn onto the lower half.
    if (symmetric && !config.flat_terrain) {
        // Copies rows 0 to rows/2 - 1 onto the bottom half; the rows read are never written, and
        // with 125 rows the middle row 62 keeps its own cells.
        for (uint64_t y = 0; y < rows / 2; ++y) {
            for (uint64_t x = 0; x < cols; ++x) {
                tiles[rows - 1 - y][cols - 1 - x] = tiles[y][x];
            }
        }
        // The copy overwrote the bottom half, including cells cleared around base 1 in step 5, so
        // cells near every base are set to Flat again, which also removes hills there.
        for_cells_near_bases(cols, rows, bases,
                             [&](uint64_t cx, uint64_t cy) { tiles[cy][cx] = Terrain::Flat; });
    }

    // 10-12. Resource nodes, star spawns, room around each star.
    const uint64_t wanted = config.resource_node_count.value_or(2 * np + 4);
    // Nodes see the mirrored terrain and clear mountains around themselves as they are placed.
    std::vector<ResourceNode> nodes =
        place_nodes(tiles, cols, rows, wanted, symmetric, bases, width, height, rng);
    std::vector<StarSpawn> spawns = place_stars(tiles, cols, rows, config, bases, width, height, rng);
    // Runs after all stars are placed, so no star's placement sees another star's clearing; these
    // clearings are not mirrored.
    for (const StarSpawn& s : spawns) GameMap::clear_mountains_around(tiles, cols, rows, s.pos, 3);

    // 13-14. Corridors, then ramps.
    connect_bases(tiles, cols, rows, bases);
    mark_ramps(tiles, cols, rows);

    GameMap map;
    map.tiles = std::move(tiles);
    map.resource_nodes = std::move(nodes);
    map.star_spawns = std::move(spawns);
    map.bases = bases;
    // Every cell starts free of building obstacles.
    map.building_obstacles.assign(cols * rows, false);
    map.cols = cols;
    map.rows = rows;
    map.num_players = np;
    map.width = width;
    map.height = height;
    map.cell_size = MAP_CELL_SIZE;
    return map;
}

}  // namespace quill
