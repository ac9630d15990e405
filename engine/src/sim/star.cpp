// Neutral stars: leash and aggro, chasing and walking home, melee, volleys and the charged blast.
#include "sim/star.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "sim/combat.h"
#include "sim/projectile.h"

namespace quill {

namespace {

// Each _SQ constant is the square of the reach above it (200² = 40000, 51² = 2601, 120² = 14400).
// It is compared against dist_sq, so no square root is taken.
constexpr float LEASH = 200.0f;
constexpr float LEASH_SQ = 40000.0f;
constexpr float MELEE_REACH = 51.0f;
constexpr float MELEE_REACH_SQ = 2601.0f;
constexpr uint32_t STAR_MELEE_COOLDOWN = 18;
constexpr float RANGED_REACH = 120.0f;
constexpr float RANGED_REACH_SQ = 14400.0f;
constexpr uint32_t RANGED_COOLDOWN = 24;
constexpr uint32_t STAR_MAX_FLIGHT = 18;
constexpr float WALK_SPEED = 1.0f;
// A star walking home stops once it is within 2 (2² = 4) of home.
constexpr float HOME_STOP_SQ = 4.0f;

// Per-tier attack figures. Weak has zero volley_count and charge_length, which makes
// star_fire_projectiles and star_charge_aoe skip a Weak star entirely.
struct TierFigures {
    float melee_damage;
    uint32_t volley_count;
    int32_t volley_damage;
    uint32_t charge_length;
    float charge_radius;
    float charge_radius_sq;
    int32_t charge_damage;
    uint32_t charge_cooldown;
};

TierFigures figures(StarTier tier) {
    switch (tier) {
        case StarTier::Weak: return {15.0f, 0, 0, 0, 0.0f, 0.0f, 0, 0};
        case StarTier::Medium: return {25.0f, 2, 18, 150, 90.0f, 8100.0f, 35, 300};
        case StarTier::Strong: return {40.0f, 3, 30, 120, 120.0f, 14400.0f, 70, 240};
    }
    // Reached only for a tier value outside the three cases, which then behaves as Weak.
    return {15.0f, 0, 0, 0, 0.0f, 0.0f, 0, 0};
}

void lose_hp(Unit& u, int32_t damage, uint32_t tick) {
    // Subtracts in 64 bits and clamps at the int32 minimum, so large damage on a low hp cannot
    // overflow.
    u.hp = static_cast<int32_t>(std::max<int64_t>(static_cast<int64_t>(u.hp) - damage,
                                                   std::numeric_limits<int32_t>::min()));
    u.last_damage_tick = tick;
}

// Nearest unit of `seat` within `max_sq` of `from`, among grid candidates around `centre`.
// Ties keep the first in the grid's yield order.
std::size_t nearest_of_seat(const std::vector<Unit>& units, const SpatialGrid& grid,
                            Position centre, float radius, Position from, float max_sq,
                            PlayerId seat, const Position* leash_home) {
    // With leash_home set, candidates must lie within the leash of home and max_sq is ignored.
    // Without it, they must lie within max_sq of from. Strict less-than keeps the earlier
    // candidate on ties, and NOT_FOUND comes back when none qualifies.
    std::size_t best = NOT_FOUND;
    float best_sq = 0.0f;
    for (const std::size_t j : grid.query_radius(centre.x, centre.y, radius)) {
        const Unit& u = units[j];
        if (u.owner != seat) continue;
        if (leash_home != nullptr && dist_sq(*leash_home, u.pos) > LEASH_SQ) continue;
        const float d = dist_sq(from, u.pos);
        if (leash_home == nullptr && d > max_sq) continue;
        if (best == NOT_FOUND || d < best_sq) {
            best = j;
            best_sq = d;
        }
    }
    return best;
}

// A star's walk ignores buildings and hills but not mountains or the map's edge.
bool star_can_enter(const GameMap& map, Position p) {
    const int32_t cx = cell_of(p.x, map.cell_size);
    const int32_t cy = cell_of(p.y, map.cell_size);
    if (!cell_in_grid(cx, cy, map.cols, map.rows)) return false;
    return map.tiles[static_cast<std::size_t>(cy)][static_cast<std::size_t>(cx)] !=
           Terrain::Mountain;
}

// One step of at most 1 unit toward `goal`; returns whether the star moved.
bool step_star_toward(Star& star, Position goal, const GameMap& map, bool turn) {
    const float dx = goal.x - star.pos.x;
    const float dy = goal.y - star.pos.y;
    const float len = std::sqrt(dx * dx + dy * dy);
    Position next = goal;
    // A goal within 1 is reached exactly. Otherwise the star steps exactly 1 along the unit
    // direction.
    if (len > WALK_SPEED) {
        next.x = star.pos.x + (dx / len) * WALK_SPEED;
        next.y = star.pos.y + (dy / len) * WALK_SPEED;
    }
    // A blocked step leaves the star where it is, with no sliding along the obstacle.
    if (!star_can_enter(map, next)) return false;
    const float sx = next.x - star.pos.x;
    const float sy = next.y - star.pos.y;
    // Facing turns only on steps longer than 0.01 (0.0001 squared). atan2(sx, -sy) gives 0 for a
    // step toward -y.
    if (turn && sx * sx + sy * sy > 0.0001f) star.facing = std::atan2(sx, -sy);
    star.pos = next;
    return true;
}

}  // namespace

void update_star_aggro(std::vector<Star>& stars, const std::vector<Unit>& units,
                       const SpatialGrid& grid) {
    for (Star& star : stars) {
        if (!star.aggro.has_value()) continue;
        const PlayerId seat = *star.aggro;
        bool near_home = false;
        // The grid only yields candidates, so the exact squared distance decides. One unit of the
        // aggro seat within the leash of home keeps aggro.
        for (const std::size_t j : grid.query_radius(star.home.x, star.home.y, LEASH)) {
            if (units[j].owner == seat && dist_sq(star.home, units[j].pos) <= LEASH_SQ) {
                near_home = true;
                break;
            }
        }
        if (!near_home) star.aggro.reset();
    }
}

void move_stars(std::vector<Star>& stars, const std::vector<Unit>& units, const GameMap& map,
                const SpatialGrid& grid) {
    for (Star& star : stars) {
        if (star.aggro.has_value()) {
            // Only units inside the leash are chased; the nearest is measured from the star.
            const std::size_t j = nearest_of_seat(units, grid, star.home, LEASH, star.pos, 0.0f,
                                                  *star.aggro, &star.home);
            // With aggro but no target in the leash, the star stands still. It walks home only
            // after update_star_aggro drops the aggro.
            if (j == NOT_FOUND) continue;
            // The chase stops once the target is within melee reach, so the star does not walk
            // onto it.
            if (dist_sq(star.pos, units[j].pos) <= MELEE_REACH_SQ) continue;
            step_star_toward(star, units[j].pos, map, true);
        } else if (dist_sq(star.pos, star.home) > HOME_STOP_SQ) {
            step_star_toward(star, star.home, map, false);
        }
    }
}

void star_melee_combat(std::vector<Star>& stars, std::vector<Unit>& units, uint32_t tick,
                       const GameMap& map, const SpatialGrid& grid) {
    for (Star& star : stars) {
        // The cooldown counts down on every tick that does not strike, aggro or not. The strike
        // happens only when it is already 0.
        if (!star.aggro.has_value() || star.melee_cooldown > 0) {
            if (star.melee_cooldown > 0) star.melee_cooldown -= 1;
            continue;
        }
        const std::size_t target = nearest_of_seat(units, grid, star.pos, MELEE_REACH, star.pos,
                                                   MELEE_REACH_SQ, *star.aggro, nullptr);
        if (target == NOT_FOUND) continue;
        const float melee = figures(star.tier).melee_damage;
        const float factor = high_ground_multiplier(map, star.pos, units[target].pos);
        lose_hp(units[target], truncate_damage(melee * factor), tick);
        // Splash is half the melee damage, with the same high-ground factor, and hits every unit
        // within reach except the target.
        const int32_t splash = truncate_damage(melee * 0.5f * factor);
        // The splash scans the whole list, friend and foe of the aggro seat alike.
        for (std::size_t j = 0; j < units.size(); ++j) {
            if (j == target || dist_sq(star.pos, units[j].pos) > MELEE_REACH_SQ) continue;
            lose_hp(units[j], splash, tick);
        }
        star.melee_cooldown = STAR_MELEE_COOLDOWN;
    }
}

void star_fire_projectiles(std::vector<Star>& stars, const std::vector<Unit>& units,
                           std::vector<Projectile>& projectiles, const GameMap& map,
                           const SpatialGrid& grid) {
    for (Star& star : stars) {
        const TierFigures f = figures(star.tier);
        if (f.volley_count == 0 || !star.aggro.has_value() || star.ranged_cooldown > 0) {
            if (star.ranged_cooldown > 0) star.ranged_cooldown -= 1;
            continue;
        }
        const std::size_t target = nearest_of_seat(units, grid, star.pos, RANGED_REACH, star.pos,
                                                   RANGED_REACH_SQ, *star.aggro, nullptr);
        if (target == NOT_FOUND) continue;
        const Position t = units[target].pos;
        const float dx = t.x - star.pos.x;
        const float dy = t.y - star.pos.y;
        const float k = std::sqrt(dx * dx + dy * dy);
        // A target under 0.01 away gives no usable direction, so the star skips firing and keeps
        // its cooldown at 0.
        if (k < 0.01f) continue;
        const float ux = dx / k;
        const float uy = dy / k;
        star.facing = std::atan2(dx, -dy);
        const uint32_t n = flight_ticks_for(k, STAR_MAX_FLIGHT);
        // For example, a target 50 away gives an arc of 15, and anything 100 or farther is capped
        // at 30.
        const float arc = std::clamp(k * 0.3f, 5.0f, 30.0f);
        const bool high = map.is_high_ground(star.pos.x, star.pos.y);
        const float half_span = static_cast<float>(f.volley_count - 1) * 0.5f;
        for (uint32_t i = 0; i < f.volley_count; ++i) {
            // Shots fan out 0.15 rad apart, centred on the target direction: three shots go at
            // -0.15, 0 and 0.15, and two at ±0.075.
            const float a = (static_cast<float>(i) - half_span) * 0.15f;
            const float ca = std::cos(a);
            const float sa = std::sin(a);
            Projectile p{};
            p.pos = star.pos;
            p.prev_pos = star.pos;
            // The unit direction is rotated by angle a, then scaled to PROJECTILE_SPEED.
            p.velocity = {PROJECTILE_SPEED * (ca * ux - sa * uy),
                          PROJECTILE_SPEED * (ca * uy + sa * ux)};
            p.damage = f.volley_damage;
            p.ticks_left = n;
            p.flight_ticks = n;
            p.arc_height = arc;
            p.building_mult = 1.0f;
            p.splash_radius = STAR_SHOT_SPLASH;
            p.owner = 0;
            p.shooter.reset();
            p.from_high_ground = high;
            p.splash = true;
            p.ground_impact = false;
            p.shell = false;
            projectiles.push_back(p);
        }
        star.ranged_cooldown = RANGED_COOLDOWN;
    }
}

void star_charge_aoe(std::vector<Star>& stars, std::vector<Unit>& units, uint32_t tick,
                     const SpatialGrid& grid) {
    for (Star& star : stars) {
        const TierFigures f = figures(star.tier);
        // charge_ticks 0 means idle. While idle, the cooldown counts down, and once it is 0 the
        // charge starts at 1.
        if (f.charge_length == 0) continue;
        if (!star.aggro.has_value()) {
            // Losing aggro cancels a charge in progress but leaves the cooldown where it was.
            star.charge_ticks = 0;
            continue;
        }
        if (star.charge_ticks == 0) {
            if (star.charge_cooldown > 0) {
                star.charge_cooldown -= 1;
            } else {
                star.charge_ticks = 1;
            }
            continue;
        }
        star.charge_ticks += 1;
        // The blast fires on the tick the count reaches charge_length. For Medium's 150 that is
        // 149 ticks after the starting tick.
        if (star.charge_ticks < f.charge_length) continue;
        for (const std::size_t j : grid.query_radius(star.pos.x, star.pos.y, f.charge_radius)) {
            // The blast hits every unit within the radius, whatever its owner.
            if (dist_sq(star.pos, units[j].pos) <= f.charge_radius_sq) {
                lose_hp(units[j], f.charge_damage, tick);
            }
        }
        star.charge_ticks = 0;
        star.charge_cooldown = f.charge_cooldown;
    }
}

}  // namespace quill
