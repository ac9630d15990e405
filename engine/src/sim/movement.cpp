// The Movement phase: orders follow their targets, idle units pick up enemies, flow fields carry units to their goals.
#include "sim/movement.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <utility>

#include "core/ipnsort.h"
#include "core/worker_pool.h"
#include "sim/combat.h"
#include "sim/game.h"
#include "sim/projectile.h"
#include "world/spatial_grid.h"
#include "world/pathfinding.h"

namespace quill {
namespace {

constexpr float ACQUIRE_RADIUS[UNIT_TYPE_COUNT] = {120.0f, 200.0f, 120.0f, 120.0f};
constexpr float ACQUIRE_RADIUS_SQ[UNIT_TYPE_COUNT] = {14400.0f, 40000.0f, 14400.0f, 14400.0f};
constexpr float LOOKAHEAD_RADIUS = 100.0f;
constexpr float LOOKAHEAD_RADIUS_SQ = 10000.0f;

constexpr size_t FLOW_CACHE_TRIM_ABOVE = 300;

constexpr float CIRCLE_RANGE_SQ = 11025.0f;
constexpr float MELEE_UNIT_RANGE = 13.0f;
constexpr float MELEE_UNIT_RANGE_SQ = 169.0f;
constexpr float MELEE_BUILDING_RANGE = 33.0f;
constexpr float MELEE_BUILDING_RANGE_SQ = 1089.0f;
constexpr float MELEE_STAR_RANGE_SQ = 1936.0f;

// A Circle still reloading past this many ticks stands still.
constexpr uint32_t CIRCLE_MOVE_MAX_COOLDOWN = 12;
constexpr float RAMP_SPEED_FACTOR = 0.65f;
constexpr float MOVE_SPEED_PER_LEVEL = 0.08f;
constexpr float ARRIVAL_DIST_SQ = 1.0f;
constexpr float FACING_MIN_STEP_SQ = 0.0001f;
constexpr float WALL_PUSH_STRENGTH = 0.5f;

size_t type_index(UnitType t) { return static_cast<size_t>(t); }

// The goal cell units steer for: the position's cell, or the nearest open cell when that one
// is outside the map, a Mountain or under a building. Always a cell of the grid.
GoalCell open_goal_cell(const GameMap& map, Position p) {
    const GridCell c = cell_of_pos(map, p);
    const GridCell open = find_nearest_pathable_cell(map, c.col, c.row);
    return {open.col, open.row};
}

// Keeps attack orders pointed at their targets; a unit whose target is gone walks back.
void chase_targets(std::vector<Unit>& units, const std::vector<Building>& buildings,
                   const std::vector<Star>& stars) {
    if (std::none_of(units.begin(), units.end(),
                     [](const Unit& u) { return u.attack_target.has_value(); }))
        return;
    const IdLookup lookup = make_id_lookup(units, buildings, stars);
    // Chasing writes only the chaser's own orders and reads only ids and positions, which no
    // chase changes: every lookup sees this tick's positions, and units chase side by side.
    parallel_chunks(units.size(), PARALLEL_MIN_LIGHT_ITEMS, [&](size_t begin, size_t end, size_t) {
        for (size_t i = begin; i < end; ++i) {
            Unit& u = units[i];
            if (!u.attack_target) continue;
            const uint32_t id = *u.attack_target;
            std::optional<Position> at;
            if (const size_t j = find_unit(lookup, units, id); j != NOT_FOUND) at = units[j].pos;
            else if (const size_t b = find_building(lookup, buildings, id); b != NOT_FOUND)
                at = buildings[b].pos;
            else if (const size_t st = find_star(lookup, stars, id); st != NOT_FOUND)
                at = stars[st].pos;
            if (at) {
                u.move_target = *at;
            } else {
                u.attack_target.reset();
                u.attack_moving = false;
                u.move_target = u.engage_origin;
                u.engage_origin.reset();
            }
        }
    });
}

bool may_acquire(const Unit& u) {
    if (u.stance != UnitStance::Attack || u.attack_target || u.patrol_point) return false;
    return (!u.move_target && !u.attack_moving) || u.engage_origin;
}

// Enemy-unit searches see exactly the candidates unit_grid.query_radius(at, r) yields, but walk
// its cells ring by ring outward from the searcher's own cell and step over cells that hold only
// the searcher's seat: in a crowd a search ends after a few cells instead of testing every unit
// within the radius. visit(k) gets the candidate's place in the grid's array (cell by cell,
// stored order within a cell: the query's order) and returns true to end the walk;
// stop_before(k) may end it before ring k and skip_cell(column, row) may step over a cell.
template <typename StopBefore, typename SkipCell, typename Visit>
void walk_rings(const GameState& s, Position at, float r, PlayerId seat, StopBefore&& stop_before,
                SkipCell&& skip_cell, Visit&& visit) {
    const SpatialGrid& grid = s.unit_grid;
    const uint8_t* seats = s.movement_scratch.unit_cell_seats.data();
    const uint32_t* cell_start = grid.cell_start.data();
    const int64_t cols = static_cast<int64_t>(grid.cols);
    // The refill's cells of the corners are the query's clamped cell range.
    const auto lo = static_cast<int64_t>(grid.cell_of(at.x - r, at.y - r));
    const auto hi = static_cast<int64_t>(grid.cell_of(at.x + r, at.y + r));
    const auto mid = static_cast<int64_t>(grid.cell_of(at.x, at.y));
    const int64_t x0 = lo % cols, y0 = lo / cols, x1 = hi % cols, y1 = hi / cols;
    const int64_t cx = mid % cols, cy = mid / cols;
    const uint32_t others = ~(1u << seat) & 0xFFu;
    // A ring's cells as up to four runs (top row, bottom row, left and right columns), walked by
    // one loop so the visit is written out once.
    struct Run {
        int64_t x, y, step;  // step: 1 along a row, cols down a column
        int64_t count;
    };
    const int64_t rings = std::max({cx - x0, x1 - cx, cy - y0, y1 - cy});
    for (int64_t k = 0; k <= rings; ++k) {
        if (k > 0 && stop_before(k)) return;
        const int64_t left = std::max(x0, cx - k), right = std::min(x1, cx + k);
        const int64_t top = std::max(y0, cy - k + 1), bottom = std::min(y1, cy + k - 1);
        std::array<Run, 4> runs{};
        size_t run_count = 0;
        if (cy - k >= y0) runs[run_count++] = {left, cy - k, 1, right - left + 1};
        if (k > 0) {
            if (cy + k <= y1) runs[run_count++] = {left, cy + k, 1, right - left + 1};
            if (cx - k >= x0) runs[run_count++] = {cx - k, top, cols, bottom - top + 1};
            if (cx + k <= x1) runs[run_count++] = {cx + k, top, cols, bottom - top + 1};
        }
        for (size_t ri = 0; ri < run_count; ++ri) {
            const Run& run = runs[ri];
            const bool along_row = run.step == 1;
            for (int64_t n = 0; n < run.count; ++n) {
                const int64_t x = along_row ? run.x + n : run.x;
                const int64_t y = along_row ? run.y : run.y + n;
                const auto c = static_cast<size_t>(x + y * cols);
                if ((seats[c] & others) == 0 || skip_cell(x, y)) continue;
                for (size_t i = cell_start[c], end = cell_start[c + 1]; i < end; ++i)
                    if (visit(i)) return;
            }
        }
    }
}

// Refreshes what the enemy searches read: the seats in each unit_grid cell and a compact copy
// of every unit's position and owner.
void prepare_unit_searches(GameState& s) {
    MovementScratch& sc = s.movement_scratch;
    fill_cell_seats(s.unit_grid, s.units, sc.unit_cell_seats);
    const std::vector<uint32_t>& items = s.unit_grid.items;
    sc.unit_spots.resize(items.size());
    parallel_chunks(items.size(), PARALLEL_MIN_LIGHT_ITEMS, [&](size_t begin, size_t end, size_t) {
        for (size_t k = begin; k < end; ++k) {
            // Only a grid refilled from another list holds an index past the units: infinitely
            // far, such an entry is never a candidate.
            constexpr float FAR = std::numeric_limits<float>::infinity();
            const Unit* u = items[k] < s.units.size() ? &s.units[items[k]] : nullptr;
            sc.unit_spots[k] = u != nullptr ? UnitSpot{u->pos, u->owner} : UnitSpot{Position{FAR, FAR}, 0xFF};
        }
    });
}

// True when every unit in unit_grid still stands in the cell it is filed under (nothing was
// rescued since the refill); only then may a nearest search stop early by distance.
bool units_stand_in_their_cells(const GameState& s) {
    const SpatialGrid& grid = s.unit_grid;
    // Cells are checked side by side; a thread that finds a stray clears only its own mark.
    std::array<uint8_t, MAX_TICK_THREADS> all_stand;
    all_stand.fill(1);
    parallel_chunks(grid.occupied.size(), PARALLEL_MIN_ITEMS, [&](size_t begin, size_t end, size_t worker) {
        for (size_t k = begin; k < end && all_stand[worker] != 0; ++k) {
            const size_t c = grid.occupied[k];
            for (const size_t j : grid.cell(c)) {
                if (j >= s.units.size() || grid.cell_of(s.units[j].pos.x, s.units[j].pos.y) != c) {
                    all_stand[worker] = 0;
                    break;
                }
            }
        }
    });
    return std::all_of(all_stand.begin(), all_stand.end(), [](uint8_t v) { return v != 0; });
}

// Lower bound of the distance from v to the units filed in cell c along one axis: border cells
// also hold everything beyond the grid. Half a unit covers the rounding of the refill's cells.
float gap_to_cell(float v, int64_t c, int64_t last, float cell_size) {
    const float lo = static_cast<float>(c) * cell_size;
    const float hi = static_cast<float>(c + 1) * cell_size;
    float gap = 0.0f;
    if (c > 0 && v < lo) gap = lo - v;
    if (c < last && v > hi) gap = v - hi;
    return std::max(gap - 0.5f, 0.0f);
}

// Nearest enemy unit within radius_sq (inclusive) among what the grid query yields; of equally
// near ones, the first in the query's order (cell by cell in row-major order, stored order
// within a cell) wins. With may_stop_early (every unit stands in the cell it is filed under),
// cells and rings that cannot hold a unit as near as the best so far are skipped.
std::optional<size_t> nearest_enemy_unit(const GameState& s, bool may_stop_early, const Unit& u,
                                         float radius, float radius_sq, float& best_d2) {
    std::optional<size_t> best;
    size_t best_k = 0;
    const SpatialGrid& grid = s.unit_grid;
    const float cell_size = 1.0f / grid.inv_cell_size;
    const auto last_col = static_cast<int64_t>(grid.cols) - 1;
    const auto last_row = static_cast<int64_t>(grid.rows) - 1;
    // No unit in ring k stands nearer than k - 1 whole cells.
    const auto stop_before = [&](int64_t k) {
        if (!may_stop_early) return false;
        const float gap = static_cast<float>(k - 1) * cell_size - 0.5f;
        return gap > 0.0f && gap * gap > std::min(best_d2, radius_sq);
    };
    const auto skip_cell = [&](int64_t x, int64_t y) {
        if (!may_stop_early) return false;
        const float gx = gap_to_cell(u.pos.x, x, last_col, cell_size);
        const float gy = gap_to_cell(u.pos.y, y, last_row, cell_size);
        return gx * gx + gy * gy > std::min(best_d2, radius_sq);
    };
    const std::vector<UnitSpot>& spots = s.movement_scratch.unit_spots;
    const std::vector<uint32_t>& items = s.unit_grid.items;
    walk_rings(s, u.pos, radius, u.owner, stop_before, skip_cell, [&](size_t k) {
        const UnitSpot& spot = spots[k];
        if (spot.owner == u.owner) return false;
        const float d2 = dist_sq(spot.pos, u.pos);
        // Of equally near ones the first in the query's order, which is the grid's order.
        if (d2 > radius_sq || d2 > best_d2 || (d2 == best_d2 && k > best_k)) return false;
        best_d2 = d2;
        best = items[k];
        best_k = k;
        return false;
    });
    return best;
}

// First of the nearest enemy buildings within radius_sq (inclusive), as a walk of the list in
// order would find it: the grid yields cells, not list order, so ties go to the lower index.
std::optional<size_t> nearest_enemy_building(const std::vector<Building>& buildings,
                                             const SpatialGrid& building_grid, Position at,
                                             PlayerId owner, float radius, float radius_sq,
                                             float& best_d2) {
    std::optional<size_t> best;
    for (const size_t j :
         building_grid.query_radius(at.x, at.y, radius + BUILDING_QUERY_MARGIN)) {
        if (j >= buildings.size() || buildings[j].owner == owner) continue;
        const float d2 = dist_sq(buildings[j].pos, at);
        if (d2 > radius_sq) continue;
        if (d2 < best_d2 || (d2 == best_d2 && best && j < *best)) {
            best_d2 = d2;
            best = j;
        }
    }
    return best;
}

// The attack-move look-ahead goal: the nearest enemy within 100, units before buildings.
std::optional<Position> lookahead_goal(const GameState& s, bool may_stop_early, const Unit& u) {
    float best_d2 = std::numeric_limits<float>::infinity();
    std::optional<Position> goal;
    if (const auto j = nearest_enemy_unit(s, may_stop_early, u, LOOKAHEAD_RADIUS,
                                          LOOKAHEAD_RADIUS_SQ, best_d2))
        goal = s.units[*j].pos;
    // A building takes over only when strictly nearer than the best unit.
    float building_d2 = std::numeric_limits<float>::infinity();
    if (const auto b = nearest_enemy_building(s.buildings, s.building_grid, u.pos, u.owner,
                                              LOOKAHEAD_RADIUS, LOOKAHEAD_RADIUS_SQ, building_d2);
        b && building_d2 < best_d2)
        goal = s.buildings[*b].pos;
    return goal;
}

bool any_enemy_building_within(const GameState& s, const Unit& u, float radius, float radius_sq) {
    for (const size_t j :
         s.building_grid.query_radius(u.pos.x, u.pos.y, radius + BUILDING_QUERY_MARGIN)) {
        if (j < s.buildings.size() && s.buildings[j].owner != u.owner &&
            dist_sq(s.buildings[j].pos, u.pos) <= radius_sq)
            return true;
    }
    return false;
}

bool any_star_within(const std::vector<Star>& stars, Position at, float radius_sq) {
    return std::any_of(stars.begin(), stars.end(),
                       [&](const Star& st) { return dist_sq(st.pos, at) <= radius_sq; });
}

bool any_enemy_unit_between(const GameState& s, const Unit& u, float query_radius,
                            float min_sq, float max_sq) {
    const std::vector<UnitSpot>& spots = s.movement_scratch.unit_spots;
    bool found = false;
    walk_rings(
        s, u.pos, query_radius, u.owner, [](int64_t) { return false; },
        [](int64_t, int64_t) { return false; },
        [&](size_t k) {
            const UnitSpot& spot = spots[k];
            if (spot.owner == u.owner) return false;
            const float d2 = dist_sq(spot.pos, u.pos);
            found = d2 >= min_sq && d2 <= max_sq;
            return found;
        });
    return found;
}

bool in_catapult_band(Position a, Position b) {
    const float d2 = dist_sq(a, b);
    return d2 >= CATAPULT_MIN_SQ && d2 <= CATAPULT_MAX_SQ;
}

// Position of a Catapult's attack target: an enemy unit, else an enemy building. Stars are
// not looked up.
std::optional<Position> catapult_target_pos(const GameState& s, const IdLookup& lookup,
                                            const Unit& u) {
    const uint32_t id = *u.attack_target;
    if (const size_t j = find_unit(lookup, s.units, id);
        j != NOT_FOUND && s.units[j].owner != u.owner)
        return s.units[j].pos;
    if (const size_t b = find_building(lookup, s.buildings, id);
        b != NOT_FOUND && s.buildings[b].owner != u.owner)
        return s.buildings[b].pos;
    return std::nullopt;
}

bool holds_position(const GameState& s, const IdLookup& lookup, const Unit& u) {
    if (!u.attack_moving && !u.attack_target && !u.attack_ground) return false;
    switch (u.unit_type) {
        case UnitType::Circle:
            return any_enemy_unit_between(s, u, CIRCLE_RANGE, 0.0f, CIRCLE_RANGE_SQ) ||
                   any_enemy_building_within(s, u, CIRCLE_RANGE, CIRCLE_RANGE_SQ) ||
                   any_star_within(s.stars, u.pos, CIRCLE_RANGE_SQ);
        case UnitType::Catapult:
            if (u.attack_ground) return in_catapult_band(u.pos, *u.attack_ground);
            if (u.attack_target) {
                const auto at = catapult_target_pos(s, lookup, u);
                return at && in_catapult_band(u.pos, *at);
            }
            return any_enemy_unit_between(s, u, CATAPULT_RANGE, CATAPULT_MIN_SQ, CATAPULT_MAX_SQ);
        case UnitType::Square:
        case UnitType::Triangle:
            return any_enemy_unit_between(s, u, MELEE_UNIT_RANGE, 0.0f, MELEE_UNIT_RANGE_SQ) ||
                   any_enemy_building_within(s, u, MELEE_BUILDING_RANGE, MELEE_BUILDING_RANGE_SQ) ||
                   any_star_within(s.stars, u.pos, MELEE_STAR_RANGE_SQ);
    }
    return false;
}

const FlowField* cached_field(const FlowFieldCache& cache, GoalCell cell) { return cache.find(cell); }

float unit_speed(const GameMap& map, const Unit& u, const PlayerBuffs& buffs,
                 const UpgradeBonuses& upgrades) {
    const GridCell c = cell_of_pos(map, u.pos);
    const bool on_ramp = cell_in_grid(c.col, c.row, map.cols, map.rows) &&
                         map.tiles[static_cast<size_t>(c.row)][static_cast<size_t>(c.col)] ==
                             Terrain::Ramp;
    const float terrain = on_ramp ? RAMP_SPEED_FACTOR : 1.0f;
    const size_t slot = buff_slot(u.unit_type);
    const float level = static_cast<float>(upgrades.move_speed[slot]);
    return terrain * ((unit_stats(u.unit_type).speed * buffs.speed_mult[slot]) *
                      (1.0f + MOVE_SPEED_PER_LEVEL * level));
}

bool may_walk(const Unit& u, uint8_t holding) {
    if (!u.move_target || u.attack_flash != 0 || holding != 0) return false;
    return !(u.unit_type == UnitType::Circle && u.cooldown > CIRCLE_MOVE_MAX_COOLDOWN);
}

}  // namespace

void movement_preamble(GameState& state) {
    const GameMap& map = state.map;
    std::vector<Unit>& units = state.units;
    // A unit reads only itself and the map.
    parallel_chunks(units.size(), PARALLEL_MIN_LIGHT_ITEMS, [&](size_t begin, size_t end, size_t) {
        for (size_t i = begin; i < end; ++i) {
            Unit& u = units[i];
            u.prev_pos = u.pos;
            if (u.attack_flash > 0) u.attack_flash -= 1;
            const GridCell c = cell_of_pos(map, u.pos);
            if (!cell_walkable(map, c.col, c.row)) {
                u.pos = find_nearest_walkable(map, u.pos);
            } else if (!map.is_cell_pathable(c.col, c.row)) {
                u.pos = find_nearest_pathable_pos(map, u.pos);
            }
        }
    });
}

void track_targets(GameState& state) {
    std::vector<Unit>& units = state.units;
    const size_t n = units.size();
    chase_targets(units, state.buildings, state.stars);
    prepare_unit_searches(state);
    const bool may_stop_early = units_stand_in_their_cells(state);

    // Acquisition and look-ahead each serve half of the units per tick, by list position.
    // The searches only read, so they run side by side, each unit's results in its own slots;
    // the orders they lead to are given in list order afterwards. Entries of unit_goals follow
    // list positions, not units: the other half keeps last tick's goals.
    const size_t parity = state.tick_count % 2;
    const size_t half = n > parity ? (n - parity + 1) / 2 : 0;
    std::vector<size_t>& acquired = state.movement_scratch.acquired;
    acquired.resize(n);
    state.unit_goals.resize(n);
    parallel_chunks(half, PARALLEL_MIN_ITEMS / 2, [&](size_t begin, size_t end, size_t) {
        for (size_t m = begin; m < end; ++m) {
            const size_t i = parity + 2 * m;
            acquired[i] = NOT_FOUND;
            const Unit& u = units[i];
            if (may_acquire(u)) {
                const size_t t = type_index(u.unit_type);
                float best_d2 = std::numeric_limits<float>::infinity();
                if (const auto j = nearest_enemy_unit(state, may_stop_early, u, ACQUIRE_RADIUS[t],
                                                      ACQUIRE_RADIUS_SQ[t], best_d2))
                    acquired[i] = *j;
            }
            // An acquisition gives the unit an attack target, and then it looks ahead for nothing.
            const bool looks_ahead =
                acquired[i] == NOT_FOUND && u.attack_moving && u.move_target && !u.attack_target;
            state.unit_goals[i] = looks_ahead ? lookahead_goal(state, may_stop_early, u) : std::nullopt;
        }
    });
    state.new_targets.clear();
    for (size_t i = parity; i < n; i += 2)
        if (acquired[i] != NOT_FOUND) state.new_targets.emplace_back(i, units[acquired[i]].id);
    for (const auto& [i, target_id] : state.new_targets) {
        Unit& u = units[i];
        u.engage_origin = u.pos;
        u.attack_target = target_id;
        u.attack_moving = true;
    }
}

void update_flow_fields(GameState& state) {
    const GameMap& map = state.map;
    std::vector<GoalCell>& cells = state.goal_cells;
    std::vector<GoalCellCount>& counts = state.goal_cell_counts;
    std::vector<uint32_t>& tally = state.movement_scratch.goal_tally;
    const auto rows = static_cast<int64_t>(map.rows);
    tally.assign(map.cols * map.rows, 0);
    // Each unit's goal cell is its own: found side by side, then counted in list order.
    const size_t n = state.units.size();
    std::vector<std::optional<GoalCell>>& unit_cells = state.movement_scratch.unit_goal_cells;
    unit_cells.resize(n);
    parallel_chunks(n, PARALLEL_MIN_LIGHT_ITEMS, [&](size_t begin, size_t end, size_t) {
        for (size_t i = begin; i < end; ++i) {
            const std::optional<Position>& goal =
                i < state.unit_goals.size() && state.unit_goals[i] ? state.unit_goals[i]
                                                                   : state.units[i].move_target;
            unit_cells[i] = goal ? std::optional<GoalCell>(open_goal_cell(map, *goal)) : std::nullopt;
        }
    });
    bool all_in_grid = true;
    cells.clear();
    for (size_t i = 0; i < n; ++i) {
        if (!unit_cells[i]) continue;
        const GoalCell c = *unit_cells[i];
        cells.push_back(c);
        if (cell_in_grid(c.first, c.second, map.cols, map.rows))
            tally[static_cast<size_t>(c.first * rows + c.second)] += 1;
        else
            all_in_grid = false;
    }

    // Sorted by (column, row), counted, deduplicated. Open cells always lie in the grid, where
    // the tally, laid out column by column, already holds them in that order.
    counts.clear();
    if (all_in_grid) {
        cells.clear();
        for (size_t k = 0; k < tally.size(); ++k) {
            if (tally[k] == 0) continue;
            const auto col = static_cast<int32_t>(static_cast<int64_t>(k) / rows);
            const auto row = static_cast<int32_t>(static_cast<int64_t>(k) % rows);
            counts.push_back({col, row, tally[k]});
            cells.push_back({col, row});
        }
    } else {
        std::sort(cells.begin(), cells.end());
        for (const GoalCell& c : cells) {
            if (!counts.empty() && counts.back().col == c.first && counts.back().row == c.second)
                counts.back().count += 1;
            else
                counts.push_back({c.first, c.second, 1});
        }
        cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
    }

    FlowFieldCache& cache = state.flow_field_cache;
    if (cache.size() > FLOW_CACHE_TRIM_ABOVE) {
        cache.erase_if([&](const GoalCell& key) { return !std::binary_search(cells.begin(), cells.end(), key); });
    }

    // Most-wanted goals first; how ipnsort orders equal counts is part of the behaviour.
    ipnsort(std::span<GoalCellCount>(counts), [](const GoalCellCount& a, const GoalCellCount& b) {
        return a.count > b.count;
    });
    // The missing fields enter the cache in this order; then, as a field reads only the map,
    // they are built side by side, each with its own search context.
    std::array<GoalCell, MAX_NEW_FIELDS_PER_TICK> missing{};
    uint32_t computed = 0;
    for (const GoalCellCount& c : counts) {
        if (computed == MAX_NEW_FIELDS_PER_TICK) break;
        const GoalCell key{c.col, c.row};
        if (cache.find(key) != nullptr) continue;
        (void)cache[key];
        missing[computed++] = key;
    }
    state.flow_fields_computed = computed;
    if (computed == 0) return;
    // Every key is in the cache now, so these look-ups insert nothing and the fields stay put.
    std::array<FlowField*, MAX_NEW_FIELDS_PER_TICK> fields{};
    for (uint32_t k = 0; k < computed; ++k) fields[k] = &cache[missing[k]];
    // The map is the same for every field of the tick: taken in once, before the first.
    std::array<PathfindingContext, MAX_NEW_FIELDS_PER_TICK>& searches = state.movement_scratch.field_searches;
    searches[0].load_map(map);
    parallel_chunks(computed, 2, [&](size_t begin, size_t end, size_t) {
        for (size_t k = begin; k < end; ++k) {
            if (k > 0) searches[k].copy_map_from(searches[0]);
            compute_flow_field_loaded(*fields[k], missing[k].first, missing[k].second, map, true,
                                      searches[k]);
        }
    });
}

void compute_hold_positions(GameState& state, bool searches_ready) {
    const IdLookup lookup = make_id_lookup(state.units, state.buildings, state.stars);
    if (!searches_ready) prepare_unit_searches(state);
    state.in_range_flags.resize(state.units.size());
    parallel_chunks(state.units.size(), PARALLEL_MIN_ITEMS, [&](size_t begin, size_t end, size_t) {
        for (size_t i = begin; i < end; ++i)
            state.in_range_flags[i] = holds_position(state, lookup, state.units[i]) ? 1 : 0;
    });
}

namespace {

// One unit's step of apply_movement: reads only the unit, the map and the flow fields.
void walk_one_unit(GameState& state, const std::array<UpgradeBonuses, MAX_PLAYERS>& upgrades,
                   size_t i) {
    const GameMap& map = state.map;
    Unit& u = state.units[i];
    if (!may_walk(u, i < state.in_range_flags.size() ? state.in_range_flags[i] : 0)) return;
    const Position goal =
        i < state.unit_goals.size() && state.unit_goals[i] ? *state.unit_goals[i] : *u.move_target;
    const float speed = unit_speed(map, u, state.player_buffs[u.owner], upgrades[u.owner]);

    // Without a field for the look-ahead goal, the field of the walk's own target will do;
    // without either the unit waits for its field.
    const GoalCell goal_cell = open_goal_cell(map, goal);
    const FlowField* field = cached_field(state.flow_field_cache, goal_cell);
    if (field == nullptr) {
        const GoalCell fallback = open_goal_cell(map, *u.move_target);
        if (fallback != goal_cell) field = cached_field(state.flow_field_cache, fallback);
    }
    if (field != nullptr) {
        const Position from = u.pos;
        u.pos = move_with_flow_field(map, *field, u.pos, goal, speed);
        const float dx = u.pos.x - from.x;
        const float dy = u.pos.y - from.y;
        if (dx * dx + dy * dy > FACING_MIN_STEP_SQ) u.facing = std::atan2(dx, -dy);
    }

    if (!u.attack_target && dist_sq(u.pos, goal) < ARRIVAL_DIST_SQ) {
        if (u.patrol_point) {
            std::swap(u.move_target, u.patrol_point);
        } else {
            u.move_target.reset();
            u.attack_moving = false;
        }
    }
}

}  // namespace

void apply_movement(GameState& state, const std::array<UpgradeBonuses, MAX_PLAYERS>& upgrades) {
    const GameMap& map = state.map;
    const WallDistanceGrid* walls = state.wall_distance ? &*state.wall_distance : nullptr;
    // A unit's step and wall push read no other unit, so chunks of units move side by side.
    parallel_chunks(state.units.size(), PARALLEL_MIN_ITEMS, [&](size_t begin, size_t end, size_t) {
        for (size_t i = begin; i < end; ++i) walk_one_unit(state, upgrades, i);
        for (size_t i = begin; i < end; ++i) {
            Unit& u = state.units[i];
            u.pos = push_from_walls(map, walls, u.pos, WALL_PUSH_STRENGTH);
        }
    });
}

void run_movement_phase(GameState& state, const std::array<UpgradeBonuses, MAX_PLAYERS>& upgrades) {
    movement_preamble(state);
    track_targets(state);
    update_flow_fields(state);
    compute_hold_positions(state, true);
    apply_movement(state, upgrades);
}

}  // namespace quill
