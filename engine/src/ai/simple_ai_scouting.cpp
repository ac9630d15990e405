// The AI's map work: scout, items, resource nodes and stars.
#include "ai/simple_ai_scouting.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ai/simple_ai_army.h"
#include "core/f32.h"
#include "sim/game.h"

namespace quill {

namespace {

// patrol_scout returns at once on any earlier tick, so no scout is picked or steered before it.
constexpr uint32_t SCOUT_FROM_TICK = 48;
// Squared 60; only strictly nearer counts as reached, so a scout exactly 60 from its waypoint
// keeps walking.
constexpr float WAYPOINT_REACHED_SQ = 3600.0f;  // closer than 60
// A scout is recruited only when own units exceed wanted defenders plus this: with 8 defenders, 24
// units recruit one and 23 do not.
constexpr uint32_t SCOUT_SPARE_UNITS = 15;
constexpr float ITEM_FETCH_RANGE_SQ = 12960000.0f;  // 3,600
constexpr float ITEM_GUARD_RANGE_SQ = 22500.0f;     // 150
constexpr uint32_t ITEM_MAX_GUARDS = 2;
constexpr uint32_t MAX_FETCHERS = 3;
constexpr float NODE_STAFF_RANGE_SQ = 9216.0f;     // 96
constexpr float NODE_WALK_RANGE_SQ = 4.0f;         // closer than 2
constexpr float NODE_COVER_RANGE_SQ = 36864.0f;    // 192
constexpr uint32_t MAX_MINER_BUDGET = 18;
constexpr uint32_t MAX_CAPTURERS = 4;
constexpr uint32_t STAR_MIN_FREE = 20;
constexpr int64_t STAR_SPARE_UNITS = 15;

// A unit with no move order is never walking to a node; its end point must lie strictly within 2,
// so exactly 2 off does not count.
bool walking_to(const Unit& u, Position node) {
    return u.move_target.has_value() && dist_sq(*u.move_target, node) < NODE_WALK_RANGE_SQ;
}

// Every star within reach by this tick's search radius, nearest first (stable).
std::vector<std::pair<uint32_t, float>> stars_in_reach(const AiCall& c) {
    // Reach grows with the tick: 900 before tick 480, 1,400 before 1,200, then the whole map; the
    // bound is inclusive, so at tick 476 a star exactly 900 out is in reach.
    float radius_sq = std::numeric_limits<float>::infinity();
    if (c.tick < 480)
        radius_sq = 810000.0f;  // 900
    else if (c.tick < 1200)
        radius_sq = 1960000.0f;  // 1,400
    std::vector<std::pair<uint32_t, float>> out;
    const std::vector<Star>& stars = c.state->stars;
    for (size_t i = 0; i < stars.size(); ++i) {
        const float d = dist_sq(stars[i].pos, c.base);
        if (d <= radius_sq) out.emplace_back(static_cast<uint32_t>(i), d);
    }
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    return out;
}

// Squad size for a star, or 0 to pass it over, given the budget left and the home reserve.
size_t star_squad_size(StarTier tier, int64_t budget, uint32_t home_reserve) {
    // The tier value indexes SIZES and scales the home reserve needed; the tests show Weak, Medium
    // and Strong taking 5, 12 and 24 and needing 0, 12 and 24 at home.
    const uint32_t t = static_cast<uint32_t>(tier);
    if (budget >= 24) {
        constexpr size_t SIZES[] = {5, 12, 24};
        return home_reserve >= 12 * t ? SIZES[t] : 0;
    }
    if (budget >= 12) {
        if (tier == StarTier::Strong) return 0;
        if (tier == StarTier::Medium) return home_reserve >= 12 ? 12 : 0;
        return 5;
    }
    // hunt_stars stops once the budget is under 5, so a Weak squad always fits.
    return tier == StarTier::Weak ? 5 : 0;
}

}  // namespace

std::array<Position, 4> patrol_waypoints(const AiCall& c) {
    const float w = c.state->map.width;
    const float h = c.state->map.height;
    const float cx = c.centre.x;
    const float cy = c.centre.y;
    return {Position{cx + 0.35f * w, cy}, Position{cx, cy + 0.35f * h}, Position{cx - 0.35f * w, cy},
            Position{cx, cy - 0.35f * h}};
}

// The stable sort keeps nodes at equal distance in map order.
std::vector<RankedNode> rank_nodes(const AiCall& c) {
    const std::vector<ResourceNode>& nodes = c.state->map.resource_nodes;
    std::vector<RankedNode> ranking;
    ranking.reserve(nodes.size());
    for (size_t n = 0; n < nodes.size(); ++n) {
        RankedNode r;
        r.node = static_cast<uint32_t>(n);
        r.distance = std::sqrt(dist_sq(nodes[n].pos, c.base));
        for (const Unit* u : c.own_units)
            if (dist_sq(u->pos, nodes[n].pos) <= NODE_STAFF_RANGE_SQ) r.staff += 1;
        r.desired = nodes[n].controlled_by && *nodes[n].controlled_by != c.seat ? 4 : 2;
        ranking.push_back(r);
    }
    std::stable_sort(ranking.begin(), ranking.end(),
                     [](const RankedNode& a, const RankedNode& b) { return a.distance < b.distance; });
    return ranking;
}

// A living scout is marked taken, then sent home when an enemy is within engage range, or on to
// the next waypoint once within 60 of its current one; otherwise it keeps the order it has. Only
// when its id no longer matches an own unit is it forgotten and replaced, by the free unit nearest
// the current waypoint, and only if units are to spare.
void patrol_scout(AiCall& c, AiState& ai) {
    if (c.tick < SCOUT_FROM_TICK) return;
    const std::array<Position, 4> waypoints = patrol_waypoints(c);
    ai.patrol_index %= 4;
    if (ai.scout) {
        if (const std::optional<uint32_t> i = own_index_of(ai, *ai.scout)) {
            // Set even if an earlier step already took it, so no later step in this call reuses
            // the scout.
            ai.taken[*i] = 1;
            const Unit& u = *c.own_units[*i];
            if (any_unit_within(ai.enemy_buckets, c.enemy_units, u.pos, ENGAGE_RANGE_SQ)) {
                issue(c, Command::MoveUnit{u.id, c.base});  // still the scout; resumes afterwards
            } else if (dist_sq(u.pos, waypoints[ai.patrol_index]) < WAYPOINT_REACHED_SQ) {
                ai.patrol_index = (ai.patrol_index + 1) % 4;
                issue(c, Command::MoveUnit{u.id, waypoints[ai.patrol_index]});
            }
            return;
        }
        ai.scout.reset();
    }
    if (c.own_units.size() <= static_cast<size_t>(c.wanted_defenders) + SCOUT_SPARE_UNITS) return;
    const Position wp = waypoints[ai.patrol_index];
    for (const uint32_t i : recruit_nearest(c.own_units, ai.taken, 1, wp, ai.scratch)) {
        ai.scout = c.own_units[i]->id;
        issue(c, Command::MoveUnit{c.own_units[i]->id, wp});
    }
}

// Items go in the state's order; each one in range and lightly guarded gets the nearest free unit
// moved onto it. Only units actually recruited count toward the three, so an item with nobody left
// to send uses no slot.
void fetch_items(AiCall& c, AiState& ai) {
    uint32_t sent = 0;
    for (const DroppedItem& item : c.state->dropped_items) {
        if (sent >= MAX_FETCHERS) break;
        if (dist_sq(item.pos, c.base) > ITEM_FETCH_RANGE_SQ) continue;
        if (count_visible_enemies_within(c, item.pos, ITEM_GUARD_RANGE_SQ) > ITEM_MAX_GUARDS) continue;
        for (const uint32_t i : recruit_nearest(c.own_units, ai.taken, 1, item.pos, ai.scratch)) {
            issue(c, Command::MoveUnit{c.own_units[i]->id, item.pos});
            sent += 1;
        }
    }
}

// Issues no orders: it marks free units within 96 of any node, or heading to within 2 of one, as
// taken so the later steps leave them in place.
void hold_nodes(AiCall& c, AiState& ai) {
    const std::vector<ResourceNode>& nodes = c.state->map.resource_nodes;
    for (size_t i = 0; i < c.own_units.size(); ++i) {
        if (ai.taken[i] != 0) continue;
        const Unit& u = *c.own_units[i];
        for (const ResourceNode& node : nodes) {
            if (dist_sq(u.pos, node.pos) <= NODE_STAFF_RANGE_SQ || walking_to(u, node.pos)) {
                ai.taken[i] = 1;
                break;
            }
        }
    }
}

// The budget, less the staff already near nodes, goes to nodes short of their desired staff in
// priority order, each getting up to its shortfall of free units, Triangles preferred,
// attack-moved onto it. The caller's ranking has its staff raised to match.
void staff_miners(AiCall& c, AiState& ai, std::vector<RankedNode>& ranking) {
    const uint32_t budget =
        std::min(sat_cast<uint32_t>(0.2f * static_cast<float>(c.own_units.size())), MAX_MINER_BUDGET);
    uint64_t staffed = 0;
    for (const RankedNode& r : ranking) staffed += r.staff;
    if (staffed >= budget) return;
    uint32_t remainder = budget - static_cast<uint32_t>(staffed);

    const std::vector<ResourceNode>& nodes = c.state->map.resource_nodes;
    std::vector<std::pair<size_t, int64_t>> wanting;  // (ranking index, priority)
    for (size_t k = 0; k < ranking.size(); ++k) {
        const RankedNode& r = ranking[k];
        if (r.desired <= r.staff) continue;
        const ResourceNode& node = nodes[r.node];
        const int64_t control = !node.controlled_by ? 15 : *node.controlled_by == c.seat ? 30 : 5;
        // e.g. another seat's node with 1 of 4 staff and richness 1.5 scores 3 + 15 + 5 = 23,
        // ahead of an unheld node with 0 of 2 and richness 0.5 at 2 + 5 + 15 = 22.
        const int64_t priority = static_cast<int64_t>(r.desired - r.staff) +
                                 sat_cast<int32_t>(10.0f * node.richness) + control;
        wanting.emplace_back(k, priority);
    }
    // Stable, so equal priorities keep the ranking's nearest-first order.
    std::stable_sort(wanting.begin(), wanting.end(), [](const auto& a, const auto& b) { return a.second > b.second; });

    for (const auto& [k, priority] : wanting) {
        if (remainder == 0) break;
        RankedNode& r = ranking[k];
        const Position at = nodes[r.node].pos;
        const uint32_t n = std::min(r.desired - r.staff, remainder);
        for (const uint32_t i : recruit_type_prefer(c.own_units, ai.taken, n, at, ai.scratch, UnitType::Triangle)) {
            issue(c, Command::AttackMove{c.own_units[i]->id, at});
            r.staff += 1;
            remainder -= 1;
        }
    }
}

// Nodes are visited nearest first; any node this seat does not control and with no taken own unit
// within 192 or heading to within 2 of it gets one free unit, Triangles preferred, attack-moved
// onto it, until four are sent. Free units nearby do not count as cover.
void capture_nodes(AiCall& c, AiState& ai, const std::vector<RankedNode>& ranking) {
    const std::vector<ResourceNode>& nodes = c.state->map.resource_nodes;
    uint32_t sent = 0;
    for (const RankedNode& r : ranking) {
        if (sent >= MAX_CAPTURERS) break;
        const ResourceNode& node = nodes[r.node];
        // An unheld node compares unequal to the seat, so it is captured like another seat's.
        if (node.controlled_by == c.seat) continue;
        bool covered = false;
        for (size_t i = 0; i < c.own_units.size() && !covered; ++i) {
            if (ai.taken[i] == 0) continue;
            const Unit& u = *c.own_units[i];
            covered = dist_sq(u.pos, node.pos) <= NODE_COVER_RANGE_SQ || walking_to(u, node.pos);
        }
        if (covered) continue;
        for (const uint32_t i :
             recruit_type_prefer(c.own_units, ai.taken, 1, node.pos, ai.scratch, UnitType::Triangle)) {
            issue(c, Command::AttackMove{c.own_units[i]->id, node.pos});
            sent += 1;
        }
    }
}

// The budget is free units minus 15; stars in reach go nearest first, each getting a squad sized
// by tier, budget and home reserve, and the budget falls by the hunters actually recruited. e.g.
// 30 free with 12 at home and Strong, Medium, Weak stars: budget 15 skips the Strong, sends 12 to
// the Medium, and the 3 left end the loop.
void hunt_stars(AiCall& c, AiState& ai) {
    const uint32_t free = count_free(ai);
    if (free <= STAR_MIN_FREE) return;
    const uint32_t home_reserve = count_free_within(c, ai, c.base, HOME_RANGE_SQ);  // not recounted
    int64_t budget = static_cast<int64_t>(free) - STAR_SPARE_UNITS;
    for (const auto& [s, d] : stars_in_reach(c)) {
        if (budget < 5) break;
        const Star& star = c.state->stars[s];
        const size_t size = star_squad_size(star.tier, budget, home_reserve);
        if (size == 0) continue;
        const std::vector<uint32_t> hunters = recruit_nearest(c.own_units, ai.taken, size, star.pos, ai.scratch);
        for (const uint32_t i : hunters) issue(c, Command::AttackUnit{c.own_units[i]->id, star.id});
        budget -= static_cast<int64_t>(hunters.size());
    }
}

}  // namespace quill
