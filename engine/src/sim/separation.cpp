// The Separation phase: overlapping units push each other apart, and off buildings and stars.
#include "sim/separation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <numeric>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/f32.h"
#include "sim/game.h"
#include "world/pathfinding.h"

namespace quill {
namespace {

// Buckets are 20 units whatever the map's cell size.
constexpr float BUCKET_SIZE = 20.0f;
constexpr float NORMAL_MIN_DIST = 10.0f;
constexpr float NORMAL_MIN_DIST_SQ = 100.0f;
constexpr float TACTICAL_MIN_DIST = 30.0f;
constexpr float TACTICAL_MIN_DIST_SQ = 900.0f;
constexpr float COINCIDENT_DIST = 0.01f;
// Coincident units part along an angle derived from their ids instead of a random one.
constexpr float ID_ANGLE_STEP = 1.618f;
constexpr float BUILDING_CLEARANCE = 30.0f;
constexpr float BUILDING_CLEARANCE_SQ = 900.0f;
constexpr float STAR_CLEARANCE = 41.0f;
constexpr float STAR_CLEARANCE_SQ = 1681.0f;
constexpr float MIN_PUSH = 0.001f;

// The dense counting sort is used while the occupied bucket range stays this small (or within
// a few cells per unit); units scattered far off the map fall back to a comparison sort.
constexpr int64_t DENSE_BUCKET_LIMIT = 1 << 16;
// Buildings within clearance are found through building_grid, up to this many; a unit near more
// of them walks the whole list instead.
constexpr size_t MAX_NEAR_BUILDINGS = 16;

bool bucket_before(const SeparationBucket& b, int64_t col, int64_t row) {
    return b.col < col || (b.col == col && b.row < row);
}

}  // namespace

// Fills scratch.order with the unit indices grouped by bucket (column, then row, ascending),
// list order within a bucket, and scratch.buckets with the occupied buckets in that order.
void build_buckets(const std::vector<Unit>& units, SeparationScratch& sc) {
    const size_t n = units.size();
    sc.unit_col.resize(n);
    sc.unit_row.resize(n);
    sc.order.resize(n);
    sc.buckets.clear();
    if (n == 0) return;

    // Each unit's bucket and body are its own: worked out side by side in list order, where
    // the reads of the units run straight through memory.
    sc.unit_bodies.resize(n);
    parallel_chunks(n, PARALLEL_MIN_LIGHT_ITEMS, [&](size_t begin, size_t end, size_t) {
        for (size_t i = begin; i < end; ++i) {
            sc.unit_col[i] = sat_cast<int32_t>(units[i].pos.x / BUCKET_SIZE);
            sc.unit_row[i] = sat_cast<int32_t>(units[i].pos.y / BUCKET_SIZE);
            sc.unit_bodies[i] = separation_body(units[i]);
        }
    });
    int32_t min_col = INT32_MAX, max_col = INT32_MIN, min_row = INT32_MAX, max_row = INT32_MIN;
    for (size_t i = 0; i < n; ++i) {
        min_col = std::min(min_col, sc.unit_col[i]);
        max_col = std::max(max_col, sc.unit_col[i]);
        min_row = std::min(min_row, sc.unit_row[i]);
        max_row = std::max(max_row, sc.unit_row[i]);
    }
    const int64_t span_cols = int64_t{max_col} - min_col + 1;
    const int64_t span_rows = int64_t{max_row} - min_row + 1;
    const int64_t limit = std::max<int64_t>(DENSE_BUCKET_LIMIT, 4 * static_cast<int64_t>(n));
    if (span_cols <= limit && span_rows <= limit && span_cols * span_rows <= limit) {
        // Counting sort over column-major cells: stable, so list order holds within a bucket.
        const auto cell = [&](size_t i) {
            return static_cast<size_t>((int64_t{sc.unit_col[i]} - min_col) * span_rows +
                                       (int64_t{sc.unit_row[i]} - min_row));
        };
        sc.cell_fill.assign(static_cast<size_t>(span_cols * span_rows) + 1, 0);
        for (size_t i = 0; i < n; ++i) sc.cell_fill[cell(i) + 1] += 1;
        std::partial_sum(sc.cell_fill.begin(), sc.cell_fill.end(), sc.cell_fill.begin());
        for (size_t i = 0; i < n; ++i) sc.order[sc.cell_fill[cell(i)]++] = static_cast<uint32_t>(i);
    } else {
        std::iota(sc.order.begin(), sc.order.end(), 0u);
        std::sort(sc.order.begin(), sc.order.end(), [&](uint32_t a, uint32_t b) {
            if (sc.unit_col[a] != sc.unit_col[b]) return sc.unit_col[a] < sc.unit_col[b];
            if (sc.unit_row[a] != sc.unit_row[b]) return sc.unit_row[a] < sc.unit_row[b];
            return a < b;
        });
    }

    sc.bodies.resize(n);
    sc.body_x.resize(n);
    sc.body_y.resize(n);
    sc.push_x.assign(n, 0.0f);
    sc.push_y.assign(n, 0.0f);
    // Each slot takes its own unit's body: slots are filled side by side.
    parallel_chunks(n, PARALLEL_MIN_LIGHT_ITEMS, [&](size_t begin, size_t end, size_t) {
        for (size_t k = begin; k < end; ++k) {
            const SeparationBody& body = sc.bodies[k] = sc.unit_bodies[sc.order[k]];
            sc.body_x[k] = body.x;
            sc.body_y[k] = body.y;
        }
    });
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t i = sc.order[k];
        const SeparationBody& body = sc.bodies[k];
        if (sc.buckets.empty() || sc.buckets.back().col != sc.unit_col[i] ||
            sc.buckets.back().row != sc.unit_row[i]) {
            sc.buckets.push_back({sc.unit_col[i], sc.unit_row[i], k, k, body.x, body.x, body.y,
                                  body.y, false});
        }
        SeparationBucket& b = sc.buckets.back();
        b.end = k + 1;
        b.min_x = std::min(b.min_x, body.x);
        b.max_x = std::max(b.max_x, body.x);
        b.min_y = std::min(b.min_y, body.y);
        b.max_y = std::max(b.max_y, body.y);
        b.any_tactical = b.any_tactical || body.tactical;
    }
}

namespace {

// cos and sin of the parting angle of two coincident bodies, as push_pair_apart works them out.
std::array<float, 2> parting_direction(PartingTable& table, float id_a, float id_b) {
    const float d = id_a - id_b;  // ids are whole numbers, and so is their difference
    const float angle = d * ID_ANGLE_STEP;
    if (!(d > static_cast<float>(-PARTING_TABLE_HALF) && d < static_cast<float>(PARTING_TABLE_HALF)))
        return {std::cos(angle), std::sin(angle)};
    if (table.dir.empty()) {
        table.dir.resize(2 * static_cast<size_t>(PARTING_TABLE_HALF));
        table.known.assign(2 * static_cast<size_t>(PARTING_TABLE_HALF), 0);
    }
    const auto i = static_cast<size_t>(static_cast<int32_t>(d) + PARTING_TABLE_HALF);
    if (!table.known[i]) {
        table.dir[i] = {std::cos(angle), std::sin(angle)};
        table.known[i] = 1;
    }
    return table.dir[i];
}

// What one pair push gives each side: a adds (ax, ay), b subtracts (bx, by).
struct PairShares {
    float ax, ay, bx, by;
};

// push_pair_apart's arithmetic, with the parting angles of coincident pairs from the table;
// false when the two stand far enough apart.
bool pair_shares(PartingTable& table, const SeparationBody& a, const SeparationBody& b,
                 PairShares& out) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const bool tactical = a.tactical || b.tactical;
    const float d2min = tactical ? TACTICAL_MIN_DIST_SQ : NORMAL_MIN_DIST_SQ;
    const float d2 = dx * dx + dy * dy;
    if (!(d2 < d2min)) return false;
    const float dmin = tactical ? TACTICAL_MIN_DIST : NORMAL_MIN_DIST;
    const float f = a.busy || b.busy ? 0.7f : 1.0f;
    const float g = a.targeted || b.targeted ? 1.0f : 3.0f;
    const float dist = std::sqrt(d2);
    const float wa = b.mass / (a.mass + b.mass);
    const float wb = a.mass / (a.mass + b.mass);
    if (dist < COINCIDENT_DIST) {
        const std::array<float, 2> cs = parting_direction(table, a.id, b.id);
        const float v = f * 0.25f * g;
        const float vx = cs[0] * v;
        const float vy = v * cs[1];
        out = {vx * wa, vy * wa, vx * wb, vy * wb};
    } else {
        const float push = std::min((dmin - dist) * 0.5f, 0.5f) * f * g;
        const float px = (dx / dist) * push;
        const float py = (dy / dist) * push;
        out = {px * wa, py * wa, px * wb, py * wb};
    }
    return true;
}

// Pair push between the units in slots p and q of the bucket order.
void push_slots(SeparationScratch& sc, PartingTable& table, uint32_t p, uint32_t q) {
    PairShares sh;
    if (!pair_shares(table, sc.bodies[p], sc.bodies[q], sh)) return;
    sc.push_x[p] += sh.ax;
    sc.push_y[p] += sh.ay;
    sc.push_x[q] -= sh.bx;
    sc.push_y[q] -= sh.by;
}

// Calls hit(q) for every q in begin..end-1, in order, that may stand within reach_sq of slot p;
// four are screened at once with the pair test's own arithmetic (the squared distance is the
// same whichever body comes first), and only those within reach are passed on.
template <typename Hit>
void screen_slot_range(const SeparationScratch& sc, uint32_t p, uint32_t begin, uint32_t end,
                       float reach_sq, Hit&& hit) {
    uint32_t q = begin;
#if defined(__SSE2__)
    const __m128 ax = _mm_set1_ps(sc.body_x[p]);
    const __m128 ay = _mm_set1_ps(sc.body_y[p]);
    const __m128 reach = _mm_set1_ps(reach_sq);
    for (; q + 4 <= end; q += 4) {
        const __m128 dx = _mm_sub_ps(ax, _mm_loadu_ps(sc.body_x.data() + q));
        const __m128 dy = _mm_sub_ps(ay, _mm_loadu_ps(sc.body_y.data() + q));
        const __m128 d2 = _mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy));
        int lanes = _mm_movemask_ps(_mm_cmplt_ps(d2, reach));
        while (lanes != 0) {
            hit(q + static_cast<uint32_t>(__builtin_ctz(static_cast<unsigned>(lanes))));
            lanes &= lanes - 1;
        }
    }
#else
    (void)reach_sq;
#endif
    for (; q < end; ++q) hit(q);
}

// push_slots(p, q) for q = begin..end-1 in order; pairs out of reach_sq (the largest spacing
// either side may want) cannot push and are passed over.
void push_slot_range(SeparationScratch& sc, PartingTable& table, uint32_t p, uint32_t begin,
                     uint32_t end, float reach_sq) {
    screen_slot_range(sc, p, begin, end, reach_sq, [&](uint32_t q) { push_slots(sc, table, p, q); });
}

float reach_sq_of(bool tactical) { return tactical ? TACTICAL_MIN_DIST_SQ : NORMAL_MIN_DIST_SQ; }

// The pairs within one bucket, in order: they touch only that bucket's slots.
void push_pairs_within(SeparationScratch& sc, PartingTable& table, const SeparationBucket& b) {
    for (uint32_t p = b.begin; p < b.end; ++p)
        push_slot_range(sc, table, p, p + 1, b.end, reach_sq_of(b.any_tactical));
}

void push_bucket_pairs(SeparationScratch& sc) {
    for (const SeparationBucket& b : sc.buckets) push_pairs_within(sc, sc.parting[0], b);
}

// True when no unit of the bucket can stand close enough to the body to be pushed. The gaps
// are rounded like the pair test's differences and rounding is monotonic, so whenever this
// holds the pair test fails for every unit of the bucket.
bool out_of_reach(const SeparationBody& a, const SeparationBucket& other) {
    const float gx = std::max({other.min_x - a.x, a.x - other.max_x, 0.0f});
    const float gy = std::max({other.min_y - a.y, a.y - other.max_y, 0.0f});
    const float reach_sq = a.tactical || other.any_tactical ? TACTICAL_MIN_DIST_SQ
                                                            : NORMAL_MIN_DIST_SQ;
    return gx * gx + gy * gy >= reach_sq;
}

constexpr uint32_t NO_BUCKET = UINT32_MAX;
// Order of SeparationScratch::links: the four forward neighbours as push_neighbour_pairs visits
// them, then the four buckets that reach this one as their forward neighbour k.
constexpr int64_t FORWARD[4][2] = {{1, 0}, {0, 1}, {1, 1}, {-1, 1}};
constexpr size_t BACK = 4;

// Finds each bucket's neighbours with one cursor per direction over the sorted bucket list.
void link_buckets(SeparationScratch& sc) {
    const size_t count = sc.buckets.size();
    sc.links.resize(count);
    for (auto& l : sc.links) l.fill(NO_BUCKET);
    std::array<size_t, 4> cursor{};
    for (size_t bi = 0; bi < count; ++bi) {
        const SeparationBucket& b = sc.buckets[bi];
        for (size_t k = 0; k < 4; ++k) {
            const int64_t col = int64_t{b.col} + FORWARD[k][0];
            const int64_t row = int64_t{b.row} + FORWARD[k][1];
            size_t& at = cursor[k];
            while (at < count && bucket_before(sc.buckets[at], col, row)) ++at;
            if (at == count || sc.buckets[at].col != col || sc.buckets[at].row != row) continue;
            sc.links[bi][k] = static_cast<uint32_t>(at);
            sc.links[at][BACK + k] = static_cast<uint32_t>(bi);
        }
    }
}

// Each pair of adjacent buckets once: the four forward neighbours cover the other four
// directions from the other side.
void push_neighbour_pairs(SeparationScratch& sc) {
    link_buckets(sc);
    for (size_t bi = 0; bi < sc.buckets.size(); ++bi) {
        const SeparationBucket& b = sc.buckets[bi];
        for (size_t k = 0; k < 4; ++k) {
            if (sc.links[bi][k] == NO_BUCKET) continue;
            const SeparationBucket& other = sc.buckets[sc.links[bi][k]];
            for (uint32_t p = b.begin; p < b.end; ++p) {
                if (out_of_reach(sc.bodies[p], other)) continue;
                push_slot_range(sc, sc.parting[0], p, other.begin, other.end,
                                reach_sq_of(sc.bodies[p].tactical || other.any_tactical));
            }
        }
    }
}

// Adds to slot p (in bucket bi) its neighbour pairs' pushes in the order push_pairs_in_order
// adds them, on top of its own bucket's pairs already in its sums: by the bucket that visits
// them. Buckets sort by column, then row, so the visitors of p's bucket come as (-1,-1),
// (-1,0), (0,-1), p's own four forward neighbours, then (+1,-1).
void gather_neighbour_pushes(SeparationScratch& sc, PartingTable& table, size_t bi, uint32_t p) {
    const SeparationBody& body = sc.bodies[p];
    float sx = sc.push_x[p];
    float sy = sc.push_y[p];
    PairShares sh;
    // p is the pair's second body: it takes b's share.
    const auto as_second = [&](uint32_t q) {
        if (!pair_shares(table, sc.bodies[q], body, sh)) return;
        sx -= sh.bx;
        sy -= sh.by;
    };
    const auto as_first = [&](uint32_t q) {
        if (!pair_shares(table, body, sc.bodies[q], sh)) return;
        sx += sh.ax;
        sy += sh.ay;
    };
    const std::array<uint32_t, 8>& links = sc.links[bi];
    const auto visit = [&](uint32_t other_index, auto&& hit) {
        if (other_index == NO_BUCKET) return;
        const SeparationBucket& other = sc.buckets[other_index];
        if (out_of_reach(body, other)) return;
        screen_slot_range(sc, p, other.begin, other.end,
                          reach_sq_of(body.tactical || other.any_tactical), hit);
    };
    visit(links[BACK + 2], as_second);  // from (-1,-1)
    visit(links[BACK + 0], as_second);  // from (-1, 0)
    visit(links[BACK + 1], as_second);  // from ( 0,-1)
    for (size_t k = 0; k < 4; ++k) visit(links[k], as_first);
    visit(links[BACK + 3], as_second);  // from (+1,-1)
    sc.push_x[p] = sx;
    sc.push_y[p] = sy;
}

// Push of one unit off a building or star standing within clearance.
void push_off(Position unit_pos, uint32_t unit_id, Position from, float clearance,
              float clearance_sq, float& push_x, float& push_y) {
    const float dx = unit_pos.x - from.x;
    const float dy = unit_pos.y - from.y;
    const float d2 = dx * dx + dy * dy;
    if (!(d2 < clearance_sq)) return;
    const float dist = std::sqrt(d2);
    if (dist < COINCIDENT_DIST) {
        // Dead centre: one of the four axes, chosen by the unit's id.
        const float a = static_cast<float>(unit_id % 4) * QUARTER_TURN;
        push_x += std::cos(a) * 0.5f;
        push_y += std::sin(a) * 0.5f;
    } else {
        const float p = std::min(clearance - dist, 1.0f);
        push_x += (dx / dist) * p;
        push_y += (dy / dist) * p;
    }
}

// Unit i's pushes from buildings and then stars, each in list order (the sums depend on the
// order).
void push_off_buildings_and_stars(GameState& s, size_t i) {
    std::array<size_t, MAX_NEAR_BUILDINGS> near{};
    const Unit& u = s.units[i];
    float& px = s.separation_push_x[i];
    float& py = s.separation_push_y[i];

    size_t found = 0;
    bool overflow = false;
    for (const size_t j : s.building_grid.query_radius(
             u.pos.x, u.pos.y, BUILDING_CLEARANCE + BUILDING_QUERY_MARGIN)) {
        if (j >= s.buildings.size()) continue;
        const float dx = u.pos.x - s.buildings[j].pos.x;
        const float dy = u.pos.y - s.buildings[j].pos.y;
        if (!(dx * dx + dy * dy < BUILDING_CLEARANCE_SQ)) continue;
        if (found == near.size()) {
            overflow = true;
            break;
        }
        near[found++] = j;
    }
    if (overflow) {
        for (const Building& b : s.buildings)
            push_off(u.pos, u.id, b.pos, BUILDING_CLEARANCE, BUILDING_CLEARANCE_SQ, px, py);
    } else {
        std::sort(near.begin(), near.begin() + static_cast<ptrdiff_t>(found));
        for (size_t k = 0; k < found; ++k)
            push_off(u.pos, u.id, s.buildings[near[k]].pos, BUILDING_CLEARANCE,
                     BUILDING_CLEARANCE_SQ, px, py);
    }
    for (const Star& st : s.stars)
        push_off(u.pos, u.id, st.pos, STAR_CLEARANCE, STAR_CLEARANCE_SQ, px, py);
}

bool walkable_at(const GameMap& map, Position p) {
    const GridCell c = cell_of_pos(map, p);
    return cell_walkable(map, c.col, c.row);
}

bool open_at(const GameMap& map, Position p) {
    const GridCell c = cell_of_pos(map, p);
    return map.is_cell_pathable(c.col, c.row);
}

// Moves a pushed unit once: the full push, else slide along one axis, never into a Mountain or
// off the map. A unit already on a blocked cell may cross building cells to leave.
void move_pushed_unit(GameState& s, size_t i) {
    const GameMap& map = s.map;
    const float px = s.separation_push_x[i];
    const float py = s.separation_push_y[i];
    if (!(std::abs(px) > MIN_PUSH || std::abs(py) > MIN_PUSH)) return;
    Unit& u = s.units[i];
    const float x = u.pos.x;
    const float y = u.pos.y;
    const float nx = std::min(map.width, std::max(0.0f, x + px));
    const float ny = std::min(map.height, std::max(0.0f, y + py));
    const std::array<Position, 3> candidates{Position{nx, ny}, Position{nx, y}, Position{x, ny}};
    const auto open = std::find_if(candidates.begin(), candidates.end(),
                                   [&](Position c) { return open_at(map, c); });
    if (open != candidates.end()) {
        u.pos = *open;
        return;
    }
    if (open_at(map, u.pos)) return;
    const auto walkable = std::find_if(candidates.begin(), candidates.end(),
                                       [&](Position c) { return walkable_at(map, c); });
    if (walkable != candidates.end()) u.pos = *walkable;
}

void lift_out_of_building(GameState& s, size_t i) {
    const GameMap& map = s.map;
    Unit& u = s.units[i];
    const GridCell c = cell_of_pos(map, u.pos);
    if (cell_walkable(map, c.col, c.row) && !map.is_cell_pathable(c.col, c.row))
        u.pos = find_nearest_pathable_pos(map, u.pos);
}

}  // namespace

SeparationBody separation_body(const Unit& u) {
    SeparationBody b;
    b.x = u.pos.x;
    b.y = u.pos.y;
    b.mass = unit_stats(u.unit_type).mass;
    b.id = static_cast<float>(u.id);
    b.busy = u.attack_flash != 0 || u.cooldown != 0;
    b.targeted = u.attack_target.has_value();
    b.tactical = u.spacing == UnitSpacing::Tactical;
    return b;
}

void push_pair_apart(const SeparationBody& a, const SeparationBody& b, float d2min, float dmin,
                     float& ax, float& ay, float& bx, float& by) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const float d2 = dx * dx + dy * dy;
    if (!(d2 < d2min)) return;
    // Units busy fighting are stiffer; idle crowds spread three times as fast.
    const float f = a.busy || b.busy ? 0.7f : 1.0f;
    const float g = a.targeted || b.targeted ? 1.0f : 3.0f;
    const float dist = std::sqrt(d2);
    const float wa = b.mass / (a.mass + b.mass);
    const float wb = a.mass / (a.mass + b.mass);
    if (dist < COINCIDENT_DIST) {
        const float angle = (a.id - b.id) * ID_ANGLE_STEP;
        const float v = f * 0.25f * g;
        const float vx = std::cos(angle) * v;
        const float vy = v * std::sin(angle);
        ax += vx * wa;
        ay += vy * wa;
        bx -= vx * wb;
        by -= vy * wb;
    } else {
        const float push = std::min((dmin - dist) * 0.5f, 0.5f) * f * g;
        const float px = (dx / dist) * push;
        const float py = (dy / dist) * push;
        ax += px * wa;
        ay += py * wa;
        bx -= px * wb;
        by -= py * wb;
    }
}

void apply_separation(const std::vector<Unit>& units, std::vector<float>& push_x,
                      std::vector<float>& push_y, float d2min, float dmin, size_t a, size_t b) {
    push_pair_apart(separation_body(units[a]), separation_body(units[b]), d2min, dmin, push_x[a],
                    push_y[a], push_x[b], push_y[b]);
}

void push_pairs_in_order(SeparationScratch& sc) {
    // Every same-bucket pair before any pair across buckets: the sums depend on the order.
    push_bucket_pairs(sc);
    push_neighbour_pairs(sc);
}

void gather_pair_pushes(SeparationScratch& sc) {
    link_buckets(sc);
    // Chunks of slots, not buckets: a crowd piles many units into a few buckets.
    sc.slot_bucket.resize(sc.order.size());
    for (size_t bi = 0; bi < sc.buckets.size(); ++bi)
        for (uint32_t p = sc.buckets[bi].begin; p < sc.buckets[bi].end; ++p)
            sc.slot_bucket[p] = static_cast<uint32_t>(bi);
    // A bucket's own pairs touch only its slots and come first in every sum: each bucket walks
    // them once, as the pair walk does. A pair across buckets is then worked out from both sides.
    parallel_chunks(sc.buckets.size(), 1, [&](size_t begin, size_t end, size_t worker) {
        for (size_t bi = begin; bi < end; ++bi) push_pairs_within(sc, sc.parting[worker], sc.buckets[bi]);
    });
    parallel_chunks(sc.order.size(), PARALLEL_MIN_ITEMS, [&](size_t begin, size_t end, size_t worker) {
        PartingTable& table = sc.parting[worker];
        for (size_t p = begin; p < end; ++p)
            gather_neighbour_pushes(sc, table, sc.slot_bucket[p], static_cast<uint32_t>(p));
    });
}

void run_separation_phase(GameState& state) {
    const size_t n = state.units.size();
    state.separation_push_x.resize(n);
    state.separation_push_y.resize(n);
    SeparationScratch& sc = state.separation_scratch;
    build_buckets(state.units, sc);
    // Gathering tests each pair from both sides: worth it only when helpers take over half the
    // work, which they do not while other programs keep the cores busy.
    if (n >= PARALLEL_MIN_ITEMS && tick_helper_share() > 0.5)
        gather_pair_pushes(sc);
    else
        push_pairs_in_order(sc);
    for (size_t k = 0; k < n; ++k) {
        state.separation_push_x[sc.order[k]] = sc.push_x[k];
        state.separation_push_y[sc.order[k]] = sc.push_y[k];
    }
    // From here each unit reads and moves only itself.
    parallel_chunks(n, PARALLEL_MIN_ITEMS, [&](size_t begin, size_t end, size_t) {
        for (size_t i = begin; i < end; ++i) {
            push_off_buildings_and_stars(state, i);
            move_pushed_unit(state, i);
            lift_out_of_building(state, i);
        }
    });
}

}  // namespace quill
