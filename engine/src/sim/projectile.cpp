// Ranged attacks: who fires this tick, the volleys of Circles, Catapults and ArrowTowers, and flight.
#include "sim/projectile.h"

#include <algorithm>
#include <cmath>

#include "core/f32.h"
#include "sim/combat.h"

namespace quill {

namespace {

// Bound used by clamp_world: lead-aimed points are clamped to [0, 2500] on both axes, so a
// predicted position never leaves the map square.
constexpr float WORLD_MAX = 2500.0f;
// Used in lead_time's quadratic where the squared shot speed belongs. It is a separate literal
// from PROJECTILE_SPEED, so changing one does not change the other.
constexpr float SPEED_SQ = 44.455555f;
constexpr uint32_t CIRCLE_BASE_DAMAGE = 12;
constexpr uint32_t CIRCLE_MAX_FLIGHT = 18;
constexpr float VOLLEY_SPREAD = 0.15f;
constexpr uint32_t CATAPULT_BASE_DAMAGE = 60;
constexpr uint32_t CATAPULT_MAX_FLIGHT = 50;
// A catapult is set to 96 after it fires, then skips every tick until the count is 0. It fires
// again on the 97th tick after its last shot.
constexpr uint32_t CATAPULT_COOLDOWN = 96;
constexpr float TOWER_RANGE = 180.0f;
// Must stay equal to TOWER_RANGE squared (180 × 180 = 32400), because the grid query uses the
// radius and the band test uses this square.
constexpr float TOWER_RANGE_SQ = 32400.0f;
constexpr uint32_t TOWER_MAX_FLIGHT = 32;
// The value written after a volley. The countdown loop at the end of fire_arrow_tower_projectiles
// lowers it to 23 on the same tick, which gives one volley every 24 ticks.
constexpr uint32_t TOWER_COOLDOWN = 24;
constexpr int32_t ARROW_DAMAGE = 15;
constexpr float ARROW_SIDE_OFFSET = 3.5f;
constexpr float DIRECT_HIT = 7.0f;
// Must stay equal to DIRECT_HIT squared (7 × 7 = 49). The grid query uses the radius and the exact
// test uses the square.
constexpr float DIRECT_HIT_SQ = 49.0f;
constexpr float BUILDING_HIT = 27.0f;
// Must stay equal to BUILDING_HIT squared (27 × 27 = 729).
constexpr float BUILDING_HIT_SQ = 729.0f;
// Compared only against squared distances in land_shot's linear star scan; no grid query uses a
// matching radius.
constexpr float STAR_HIT_SQ = 1444.0f;

float clamp_world(float v) { return std::clamp(v, 0.0f, WORLD_MAX); }

// prev_pos starts equal to pos. owner and shooter both get the firing seat, so update_projectiles
// routes these through land_shell or land_shot, never the star-shot path. shell sets both
// ground_impact and shell. A shell needs splash as well to reach land_shell.
Projectile launch(Position start, float vx, float vy, int32_t damage, uint32_t flight_ticks,
                  float arc_height, float building_mult, float splash_radius, PlayerId owner,
                  bool from_high_ground, bool splash, bool shell) {
    Projectile p{};
    p.pos = start;
    p.prev_pos = start;
    p.velocity = {vx, vy};
    p.damage = damage;
    // ticks_left counts down in update_projectiles, while flight_ticks keeps the launch total.
    p.ticks_left = flight_ticks;
    p.flight_ticks = flight_ticks;
    p.arc_height = arc_height;
    p.building_mult = building_mult;
    p.splash_radius = splash_radius;
    p.owner = owner;
    p.shooter = owner;
    p.from_high_ground = from_high_ground;
    p.splash = splash;
    p.ground_impact = shell;
    p.shell = shell;
    return p;
}

// Where a Circle should aim to meet a moving unit: the earliest positive time at which a
// shot at projectile speed reaches it. Returns false when there is no such time.
bool lead_time(Position shooter, const Unit& target, float& out_t) {
    // The target's velocity is taken as its displacement over the last tick.
    const float vx = target.pos.x - target.prev_pos.x;
    const float vy = target.pos.y - target.prev_pos.y;
    // A unit that did not move gives false, and the caller then aims at its current position.
    if (!(std::fabs(vx) > 0.001f || std::fabs(vy) > 0.001f)) return false;
    const float dx = target.pos.x - shooter.x;
    const float dy = target.pos.y - shooter.y;
    // From |d + v·t|² = S·t², where S is the squared shot speed: (v·v − S)t² + 2(v·d)t + d·d = 0.
    // Here a, b and c are those coefficients.
    const float a = vx * vx + vy * vy - SPEED_SQ;
    const float b = 2.0f * (vy * dy + vx * dx);
    const float c = dx * dx + dy * dy;
    // When the target moves at about shot speed, a vanishes and the equation becomes b·t + c = 0,
    // so t = −c/b. For example c = 100 and b = −20 give t = 5. A negative t is clamped to 0, which
    // means aiming at the current position.
    if (std::fabs(a) < 0.0001f) {
        if (!(std::fabs(b) > 0.000001f)) return false;
        out_t = std::max(-c / b, 0.0f);
        return true;
    }
    const float disc = b * b - 4.0f * a * c;
    // A negative discriminant means the target outruns every shot along its line, so there is no
    // intercept.
    if (disc < 0.0f) return false;
    const float root = std::sqrt(disc);
    const float t1 = (-b + root) / (2.0f * a);
    const float t2 = (-b - root) / (2.0f * a);
    // The smallest positive root is the earliest meeting. For example a = −40, b = 0, c = 1600
    // gives disc = 256000 and root ≈ 505.96. Then t1 ≈ −6.32 and t2 ≈ 6.32, so out_t ≈ 6.32.
    if (t1 > 0.0f && t2 > 0.0f) {
        out_t = std::min(t1, t2);
    } else if (t1 > 0.0f) {
        out_t = t1;
    } else if (t2 > 0.0f) {
        out_t = t2;
    } else {
        return false;
    }
    return true;
}

// The fraction in [0, 1) made of a word's upper 23 bits.
float unit_fraction(uint32_t w) { return static_cast<float>(w >> 9) / 8388608.0f; }

// None marks "no target found"; the caller then skips the shot.
enum class CircleTargetKind { None, Unit, Building, Star };

// index points into units, buildings or stars depending on kind. pos is copied at selection time
// and used as the aim point.
struct CircleTarget {
    CircleTargetKind kind = CircleTargetKind::None;
    std::size_t index = 0;
    Position pos{};
};

CircleTarget find_circle_target(const CircleShot& shot, const std::vector<Unit>& units,
                                const std::vector<Building>& buildings,
                                const std::vector<Star>& stars, const IdLookup& lookup,
                                const SpatialGrid& unit_grid,
                                const std::vector<uint8_t>& cell_seats,
                                const SpatialGrid& building_grid, float range, float range_sq) {
    const Position s = shot.pos;
    const PlayerId p = shot.owner;
    // A focused shot never falls back to auto-targeting. An ordered id that belongs to the own
    // seat, lies out of range, or is not found gives None. The id is tried as a unit, then a
    // building, then a star. Stars get no owner test.
    if (shot.attack_target.has_value()) {
        const uint32_t id = *shot.attack_target;
        if (const std::size_t j = find_unit(lookup, units, id); j != NOT_FOUND) {
            if (units[j].owner == p || dist_sq(s, units[j].pos) > range_sq) return {};
            return {CircleTargetKind::Unit, j, units[j].pos};
        }
        if (const std::size_t b = find_building(lookup, buildings, id); b != NOT_FOUND) {
            if (buildings[b].owner == p || dist_sq(s, buildings[b].pos) > range_sq) return {};
            return {CircleTargetKind::Building, b, buildings[b].pos};
        }
        if (const std::size_t k = find_star(lookup, stars, id); k != NOT_FOUND) {
            if (dist_sq(s, stars[k].pos) > range_sq) return {};
            return {CircleTargetKind::Star, k, stars[k].pos};
        }
        return {};
    }
    // best_sq is only read once best.kind is no longer None.
    CircleTarget best;
    float best_sq = 0.0f;
    const auto consider = [&](CircleTargetKind kind, std::size_t index, Position pos) {
        const float d = dist_sq(s, pos);
        if (d > range_sq) return;
        // The strict < keeps the first candidate at equal distance. Units are considered before
        // buildings and buildings before stars, so a unit wins a tie.
        if (best.kind == CircleTargetKind::None || d < best_sq) {
            best = {kind, index, pos};
            best_sq = d;
        }
    };
    for_each_enemy_candidate(unit_grid, cell_seats, s.x, s.y, range, p, [&](std::size_t j) {
        // The seat masks skip cells that hold only this seat, but an enemy cell can still mix in
        // own units, so the owner test is repeated.
        if (units[j].owner != p) consider(CircleTargetKind::Unit, j, units[j].pos);
    });
    for (const std::size_t b : building_grid.query_radius(s.x, s.y, range)) {
        if (buildings[b].owner != p) consider(CircleTargetKind::Building, b, buildings[b].pos);
    }
    // Stars are scanned linearly with no grid. Every star is tested and none is excluded by owner.
    for (std::size_t k = 0; k < stars.size(); ++k) consider(CircleTargetKind::Star, k, stars[k].pos);
    return best;
}

// The nearest enemy in [min_sq, max_sq] of `s` among grid candidates; NOT_FOUND if none.
template <typename T>
std::size_t nearest_enemy_in_band(const std::vector<T>& list, const SpatialGrid& grid,
                                  Position s, PlayerId p, float radius, float min_sq,
                                  float max_sq) {
    // min_sq lets catapults ignore enemies that are too close. Ties keep the first index in grid
    // order.
    std::size_t best = NOT_FOUND;
    float best_sq = 0.0f;
    for (const std::size_t j : grid.query_radius(s.x, s.y, radius)) {
        if (list[j].owner == p) continue;
        const float d = dist_sq(s, list[j].pos);
        if (d < min_sq || d > max_sq) continue;
        if (best == NOT_FOUND || d < best_sq) {
            best = j;
            best_sq = d;
        }
    }
    return best;
}

// As nearest_enemy_in_band for units, stepping over cells without enemies when the seat
// masks are at hand.
std::size_t nearest_enemy_unit_in_band(const std::vector<Unit>& units, const SpatialGrid& grid,
                                       const std::vector<uint8_t>* cell_seats, Position s,
                                       PlayerId p, float radius, float min_sq, float max_sq) {
    // Without seat masks, as for towers, this falls back to the plain grid scan.
    if (cell_seats == nullptr) {
        return nearest_enemy_in_band(units, grid, s, p, radius, min_sq, max_sq);
    }
    std::size_t best = NOT_FOUND;
    float best_sq = 0.0f;
    for_each_enemy_candidate(grid, *cell_seats, s.x, s.y, radius, p, [&](std::size_t j) {
        // A candidate cell flagged as holding enemies may still contain units of seat p.
        if (units[j].owner == p) return;
        const float d = dist_sq(s, units[j].pos);
        if (d < min_sq || d > max_sq) return;
        if (best == NOT_FOUND || d < best_sq) {
            best = j;
            best_sq = d;
        }
    });
    return best;
}

}  // namespace

// Each byte is a bitmask of the seats that have units in that cell.
void fill_cell_seats(const SpatialGrid& grid, const std::vector<Unit>& units,
                     std::vector<uint8_t>& cell_seats) {
    // Every cell is reset to 0 first. Only occupied cells are then filled, so empty cells read as
    // having no seats.
    cell_seats.assign(grid.cell_count(), 0);
    for (const std::size_t c : grid.occupied) {
        uint32_t seats = 0;
        // A seat beyond 7 lies outside the data model; such a cell is never stepped over.
        for (const std::size_t j : grid.cell(c)) {
            // Owners add one bit each. For example, units of seats 0 and 2 give 0x01 | 0x04 =
            // 0x05.
            seats |= units[j].owner < 8 ? (1u << units[j].owner) : 0xFFu;
        }
        cell_seats[c] = static_cast<uint8_t>(seats);
    }
}

uint32_t flight_ticks_for(float d, uint32_t max_ticks) {
    // Ticks needed at PROJECTILE_SPEED, rounded up. A distance of 2.5 speeds gives 3.
    const uint32_t n = sat_cast<uint32_t>(std::ceil(d / PROJECTILE_SPEED));
    // The result is at least 1, so even a zero distance gets one tick of flight, and at most
    // max_ticks.
    return std::clamp<uint32_t>(n, 1, max_ticks);
}

// Arc grows with distance, clamped to [5, 30]: d = 10 gives 5, d = 50 gives 15, d = 200 gives 30.
float arc_height_for(float d) { return std::clamp(0.3f * d, 5.0f, 30.0f); }

// Rebuilds the shot lists and focus flag from scratch on every call and counts down unit
// cooldowns. The stored unit_index values assume units is not reordered before the fire functions
// run.
void collect_firing_units(std::vector<Unit>& units, CombatScratch& scratch) {
    scratch.circle_shots.clear();
    scratch.catapult_shots.clear();
    scratch.any_focus_target = false;
    for (std::size_t i = 0; i < units.size(); ++i) {
        Unit& u = units[i];
        // Set by any unit type with a focus target. The fire functions build an id lookup only
        // when this is true.
        if (u.attack_target.has_value()) scratch.any_focus_target = true;
        if (u.unit_type == UnitType::Catapult) {
            // A catapult that counts down never fires on the same tick, even when its count
            // reaches 0.
            if (u.cooldown != 0) {
                u.cooldown -= 1;
                continue;
            }
            // A catapult that is only moving holds fire. A focus target, attack-move or
            // attack-ground order lets it fire while moving.
            if (u.move_target.has_value() && !u.attack_target.has_value() && !u.attack_moving &&
                !u.attack_ground.has_value()) {
                continue;
            }
            CatapultShot shot{};
            shot.attack_target = u.attack_target;
            shot.unit_index = i;
            shot.pos = u.pos;
            shot.base_damage = CATAPULT_BASE_DAMAGE;
            shot.owner = u.owner;
            shot.attack_ground = u.attack_ground;
            scratch.catapult_shots.push_back(shot);
        } else if (u.unit_type == UnitType::Circle) {
            // Unlike a catapult, a Circle fires on the tick its count reaches 0. After a cooldown
            // of 18 it fires again 18 ticks later.
            if (u.cooldown != 0) {
                u.cooldown -= 1;
                if (u.cooldown != 0) continue;
            }
            // As with catapults, a Circle that is merely moving holds fire.
            if (u.move_target.has_value() && !u.attack_target.has_value() && !u.attack_moving) {
                continue;
            }
            CircleShot shot{};
            shot.unit_index = i;
            shot.pos = u.pos;
            shot.base_damage = CIRCLE_BASE_DAMAGE;
            shot.owner = u.owner;
            shot.attack_target = u.attack_target;
            scratch.circle_shots.push_back(shot);
        }
    }
}

void fire_circle_projectiles(std::vector<Unit>& units, const std::vector<Building>& buildings,
                             const std::vector<Star>& stars,
                             const std::array<PlayerBuffs, 8>& buffs,
                             const std::array<UpgradeBonuses, 8>& bonuses,
                             std::vector<Projectile>& projectiles, const SpatialGrid& unit_grid,
                             const SpatialGrid& building_grid, const GameMap& map,
                             ChaCha8Rng& rng, CombatScratch& scratch) {
    // Returning early skips both the seat-mask fill and the lookup build.
    if (scratch.circle_shots.empty()) return;
    fill_cell_seats(unit_grid, units, scratch.cell_seats);
    // Only the focus path of find_circle_target reads the lookup, so an empty one is built when no
    // unit has a focus target.
    const IdLookup lookup =
        scratch.any_focus_target ? make_id_lookup(units, buildings, stars) : IdLookup{};
    for (const CircleShot& shot : scratch.circle_shots) {
        const PlayerId p = shot.owner;
        const PlayerBuffs& pb = buffs[p];
        const Position s = shot.pos;
        // The range is scaled per seat. Its square is passed along for the exact distance tests.
        const float range = CIRCLE_RANGE * pb.circle_range_mult;
        const CircleTarget target =
            find_circle_target(shot, units, buildings, stars, lookup, unit_grid,
                               scratch.cell_seats, building_grid, range, range * range);
        // A shot without a target leaves cooldown at 0, so the unit tries again next tick.
        if (target.kind == CircleTargetKind::None) continue;

        Position aim = target.pos;
        float t = 0.0f;
        // Leading applies only with the ballistics buff, only against units, and only when
        // lead_time finds an intercept. Otherwise the shot aims at the target's current position.
        if (pb.ballistics && target.kind == CircleTargetKind::Unit &&
            lead_time(s, units[target.index], t)) {
            const Unit& v = units[target.index];
            aim.x = clamp_world(v.pos.x + (v.pos.x - v.prev_pos.x) * t);
            aim.y = clamp_world(v.pos.y + (v.pos.y - v.prev_pos.y) * t);
        }
        const float dx = aim.x - s.x;
        const float dy = aim.y - s.y;
        const float d = std::sqrt(dx * dx + dy * dy);
        // Guards the division by d below. Like the no-target case, this leaves the cooldown unset.
        if (d < 0.01f) continue;

        const int32_t damage = strike_damage(shot.base_damage, 1, pb, bonuses[p]);
        // Jitter is uniform in [−0.04, 0.04) radians. One rng draw happens per shot that gets this
        // far, so the draw sequence depends on which shots found targets.
        const float jitter = unit_fraction(rng.next_u32()) * 0.08f - 0.04f;
        const uint32_t n = flight_ticks_for(d, CIRCLE_MAX_FLIGHT);
        const float arc = arc_height_for(d);
        const float splash_radius = pb.splash_damage ? 25.0f : 0.0f;
        const bool high = map.is_high_ground(s.x, s.y);

        // The aim direction is rotated by the jitter angle to give the volley's centre direction
        // (bx, by).
        const float ux = dx / d;
        const float uy = dy / d;
        const float cj = std::cos(jitter);
        const float sj = std::sin(jitter);
        const float bx = ux * cj - uy * sj;
        const float by = ux * sj + uy * cj;
        // The loop launches extra + 1 projectiles, with extra capped at MAX_EXTRA_PROJECTILES.
        const uint32_t extra = std::min(pb.extra_projectiles, MAX_EXTRA_PROJECTILES);
        for (uint32_t k = 0; k <= extra; ++k) {
            // Angles are symmetric about the centre. extra = 2 gives −0.15, 0 and 0.15; extra = 1
            // gives −0.075 and 0.075.
            const float a = (static_cast<float>(k) - static_cast<float>(extra) * 0.5f) *
                            VOLLEY_SPREAD;
            const float ca = std::cos(a);
            const float sa = std::sin(a);
            const float vx = (bx * ca - by * sa) * PROJECTILE_SPEED;
            const float vy = (bx * sa + by * ca) * PROJECTILE_SPEED;
            // Buildings take 0.2 of the damage. Splash is 25 only with the splash buff, and shell
            // is false, so these land through land_shot.
            projectiles.push_back(launch(s, vx, vy, damage, n, arc, 0.2f, splash_radius, p, high,
                                         pb.splash_damage, false));
        }
        // The base of 18 ticks is divided by the fire-speed multiplier and floored at 10. A
        // multiplier of 1.5 gives 12; a multiplier of 2 gives 9, raised to 10.
        const float cooldown = std::max(18.0f / pb.circle_fire_speed_mult, 10.0f);
        units[shot.unit_index].cooldown = sat_cast<uint32_t>(cooldown);
    }
}

void fire_catapult_projectiles(std::vector<Unit>& units, const std::vector<Building>& buildings,
                               const std::vector<Star>& stars,
                               const std::array<PlayerBuffs, 8>& buffs,
                               const std::array<UpgradeBonuses, 8>& bonuses,
                               std::vector<Projectile>& projectiles,
                               const SpatialGrid& unit_grid, const SpatialGrid& building_grid,
                               const GameMap& map, CombatScratch& scratch) {
    if (scratch.catapult_shots.empty()) return;
    fill_cell_seats(unit_grid, units, scratch.cell_seats);
    const IdLookup lookup =
        scratch.any_focus_target ? make_id_lookup(units, buildings, stars) : IdLookup{};
    for (const CatapultShot& shot : scratch.catapult_shots) {
        const PlayerId p = shot.owner;
        const Position s = shot.pos;
        Position target{};
        // A ground order takes priority over a focus target.
        if (shot.attack_ground.has_value()) {
            target = *shot.attack_ground;
        } else if (shot.attack_target.has_value()) {
            const uint32_t id = *shot.attack_target;
            if (const std::size_t j = find_unit(lookup, units, id); j != NOT_FOUND) {
                // Skipping here leaves the cooldown at 0, so the catapult re-evaluates next tick.
                if (units[j].owner == p) continue;
                target = units[j].pos;
            } else if (const std::size_t b = find_building(lookup, buildings, id);
                       b != NOT_FOUND) {
                if (buildings[b].owner == p) continue;
                target = buildings[b].pos;
            } else {
                continue;  // a star, too: catapults hold fire on an ordered star
            }
        } else {
            // Without orders, the nearest enemy unit in the band wins. Buildings are searched only
            // when no unit qualifies.
            const std::size_t j =
                nearest_enemy_unit_in_band(units, unit_grid, &scratch.cell_seats, s, p,
                                           CATAPULT_RANGE, CATAPULT_MIN_SQ, CATAPULT_MAX_SQ);
            if (j != NOT_FOUND) {
                target = units[j].pos;
            } else {
                const std::size_t b =
                    nearest_enemy_in_band(buildings, building_grid, s, p, CATAPULT_RANGE,
                                          CATAPULT_MIN_SQ, CATAPULT_MAX_SQ);
                if (b == NOT_FOUND) continue;
                target = buildings[b].pos;
            }
        }
        const float band_sq = dist_sq(s, target);
        // Re-checks the band for ordered targets and ground points too, so a catapult never fires
        // at anything too close or too far.
        if (band_sq < CATAPULT_MIN_SQ || band_sq > CATAPULT_MAX_SQ) continue;

        const int32_t strike = strike_damage(shot.base_damage, 0, buffs[p], bonuses[p]);
        // Each of the five shells carries 60% of the strike. A strike of 60 gives 36.0 per shell
        // before truncation.
        const int32_t damage = truncate_damage(static_cast<float>(strike) * 0.6f);
        const float tx = target.x - s.x;
        const float ty = target.y - s.y;
        const float len = std::sqrt(tx * tx + ty * ty);
        const float ux = tx / len;
        const float uy = ty / len;
        // q is the unit aim direction u rotated by 90°, used for sideways offsets.
        const float qx = -uy;
        const float qy = ux;
        // One shell lands on the target, two land 14 beyond it and 6 to each side, and two land 9
        // short and 13 to each side. For a target 100 due east of the catapult, these are (100,0),
        // (114,±6) and (91,±13) relative to the catapult.
        const Position landings[5] = {
            target,
            {target.x + 14.0f * ux + 6.0f * qx, target.y + 14.0f * uy + 6.0f * qy},
            {target.x + 14.0f * ux - 6.0f * qx, target.y + 14.0f * uy - 6.0f * qy},
            {target.x - 9.0f * ux + 13.0f * qx, target.y - 9.0f * uy + 13.0f * qy},
            {target.x - 9.0f * ux - 13.0f * qx, target.y - 9.0f * uy - 13.0f * qy},
        };
        const bool high = map.is_high_ground(s.x, s.y);
        for (const Position& l : landings) {
            const float dx = l.x - s.x;
            const float dy = l.y - s.y;
            // The floor keeps the later divisions defined.
            const float d = std::max(std::sqrt(dx * dx + dy * dy), 0.01f);
            const uint32_t n = flight_ticks_for(d, CATAPULT_MAX_FLIGHT);
            // Velocity is the distance divided by n, so after exactly n moves each shell sits on
            // its landing point. The per-tick step exceeds PROJECTILE_SPEED only when n was
            // clamped.
            const float nf = static_cast<float>(n);
            projectiles.push_back(
                launch(s, dx / nf, dy / nf, damage, n, 120.0f, 3.0f, 35.0f, p, high, true, true));
        }
        units[shot.unit_index].cooldown = CATAPULT_COOLDOWN;
    }
}

void fire_arrow_tower_projectiles(std::vector<Building>& buildings, const std::vector<Unit>& units,
                                  std::vector<Projectile>& projectiles, const GameMap& map,
                                  const std::array<PlayerBuffs, 8>& buffs,
                                  const SpatialGrid& unit_grid, CombatScratch& scratch) {
    scratch.tower_shots.clear();
    for (std::size_t b = 0; b < buildings.size(); ++b) {
        const Building& bd = buildings[b];
        // Destroyed towers and towers still cooling down are not queued.
        if (bd.kind != BuildingKind::ArrowTower || bd.hp <= 0 || bd.attack_cooldown != 0) continue;
        TowerShot shot{};
        shot.building_index = b;
        shot.owner = bd.owner;
        shot.pos = bd.pos;
        scratch.tower_shots.push_back(shot);
    }
    for (const TowerShot& shot : scratch.tower_shots) {
        const PlayerId p = shot.owner;
        const Position s = shot.pos;
        // No seat masks are passed. The band runs from 0 to 180², so any enemy unit in range
        // qualifies.
        const std::size_t j = nearest_enemy_unit_in_band(units, unit_grid, nullptr, s, p,
                                                         TOWER_RANGE, 0.0f, TOWER_RANGE_SQ);
        if (j == NOT_FOUND) continue;
        const Unit& v = units[j];
        Position aim = v.pos;
        if (buffs[p].ballistics) {
            const float ex = v.pos.x - s.x;
            const float ey = v.pos.y - s.y;
            // Lead time is the straight-line flight time to the target's current position, with
            // distance floored at 1. Unlike lead_time, no quadratic is solved.
            const float t = std::max(std::sqrt(ex * ex + ey * ey), 1.0f) / PROJECTILE_SPEED;
            aim.x = clamp_world(v.pos.x + (v.pos.x - v.prev_pos.x) * t);
            aim.y = clamp_world(v.pos.y + (v.pos.y - v.prev_pos.y) * t);
        }
        const float dx = aim.x - s.x;
        const float dy = aim.y - s.y;
        // The floor of 1 avoids dividing by zero when the aim point coincides with the tower.
        const float d = std::max(std::sqrt(dx * dx + dy * dy), 1.0f);
        const float ux = dx / d;
        const float uy = dy / d;
        const uint32_t n = flight_ticks_for(d, TOWER_MAX_FLIGHT);
        const float arc = arc_height_for(d);
        const bool high = map.is_high_ground(s.x, s.y);
        const float vx = ux * PROJECTILE_SPEED;
        const float vy = uy * PROJECTILE_SPEED;
        // o is u rotated by −90° and scaled to 3.5, so the three arrows start side by side.
        const float ox = ARROW_SIDE_OFFSET * uy;
        const float oy = ARROW_SIDE_OFFSET * -ux;
        const Position starts[3] = {{s.x + ox, s.y + oy}, s, {s.x - ox, s.y - oy}};
        for (uint32_t k = 0; k < 3; ++k) {
            // All three arrows share one velocity, but they fly n, n + 1 and n + 2 ticks. They
            // land at staggered times and points, up to two ticks past TOWER_MAX_FLIGHT.
            projectiles.push_back(launch(starts[k], vx, vy, ARROW_DAMAGE, n + k, arc, 1.0f, 0.0f,
                                         p, high, false, false));
        }
        buildings[shot.building_index].attack_cooldown = TOWER_COOLDOWN;
    }
    // Runs after firing, so a tower that just fired already drops to 23. Destroyed towers keep
    // counting down as well.
    for (Building& bd : buildings) {
        if (bd.kind == BuildingKind::ArrowTower && bd.attack_cooldown > 0) bd.attack_cooldown -= 1;
    }
}

namespace {

// Non-owning references bundled for the landing helpers. The bundle lives only inside one
// update_projectiles call.
struct LandingContext {
    std::vector<Unit>& units;
    std::vector<Building>& buildings;
    std::vector<Star>& stars;
    const SpatialGrid& unit_grid;
    const SpatialGrid& building_grid;
    CombatScratch& scratch;
    const GameMap& map;
};

// Catapult shell: everything around the point, own units included, own buildings spared.
void land_shell(LandingContext& c, const Projectile& pr, PlayerId s, Position at) {
    // The factor compares the launch height with the ground at the impact point, not at the units
    // hit.
    const float h = height_factor(pr.from_high_ground, c.map.is_high_ground(at.x, at.y));
    const float dmg = static_cast<float>(pr.damage);
    const float r = pr.splash_radius;
    const float r_sq = r * r;
    // Every unit inside the radius takes the same amount. The grid query is coarse, so the exact
    // distance test follows.
    const int32_t unit_hit = truncate_damage(dmg * h);
    for (const std::size_t j : c.unit_grid.query_radius(at.x, at.y, r)) {
        if (dist_sq(at, c.units[j].pos) <= r_sq) add_damage(c.scratch.unit_damage[j], unit_hit);
    }
    // Buildings take damage × building_mult × h. A catapult shell of 36 with h = 1 deals 36 × 3 =
    // 108.
    const int32_t building_hit = truncate_damage((dmg * pr.building_mult) * h);
    for (const std::size_t b : c.building_grid.query_radius(at.x, at.y, r)) {
        if (c.buildings[b].owner == s || dist_sq(at, c.buildings[b].pos) > r_sq) continue;
        add_damage(c.scratch.building_damage[b], building_hit);
    }
}

std::size_t nearest_unit_within(const LandingContext& c, Position at, bool any_seat,
                                PlayerId excluded) {
    // Considers only units within DIRECT_HIT (7). When any_seat is true, excluded is ignored.
    std::size_t best = NOT_FOUND;
    float best_sq = 0.0f;
    for (const std::size_t j : c.unit_grid.query_radius(at.x, at.y, DIRECT_HIT)) {
        if (!any_seat && c.units[j].owner == excluded) continue;
        const float d = dist_sq(at, c.units[j].pos);
        if (d > DIRECT_HIT_SQ) continue;
        if (best == NOT_FOUND || d < best_sq) {
            best = j;
            best_sq = d;
        }
    }
    return best;
}

void splash_units(LandingContext& c, Position at, float r, std::size_t hit, bool any_seat,
                  PlayerId excluded, int32_t damage) {
    const float r_sq = r * r;
    for (const std::size_t j : c.unit_grid.query_radius(at.x, at.y, r)) {
        // The directly hit unit is skipped so it does not take splash on top of its hit.
        if (j == hit || (!any_seat && c.units[j].owner == excluded)) continue;
        if (dist_sq(at, c.units[j].pos) <= r_sq) add_damage(c.scratch.unit_damage[j], damage);
    }
}

// Circle shots and arrows: a unit, else a building, else a star, else nothing.
void land_shot(LandingContext& c, const Projectile& pr, PlayerId s, Position at) {
    const float dmg = static_cast<float>(pr.damage);
    // A direct unit hit takes priority over buildings and stars. Its height factor uses the hit
    // unit's ground, unlike land_shell, which uses the impact point.
    if (const std::size_t j = nearest_unit_within(c, at, false, s); j != NOT_FOUND) {
        const float h =
            height_factor(pr.from_high_ground, c.map.is_high_ground(c.units[j].pos.x,
                                                                    c.units[j].pos.y));
        add_damage(c.scratch.unit_damage[j], truncate_damage(dmg * h));
        if (pr.splash && pr.splash_radius > 0.0f) {
            // Splash deals half the base damage with no height factor. A 12-damage shot splashes
            // 6.0 before truncation.
            splash_units(c, at, pr.splash_radius, j, false, s, truncate_damage(dmg * 0.5f));
        }
        return;
    }
    // The first non-own building in grid order within 27 takes the hit, not necessarily the
    // nearest one.
    for (const std::size_t b : c.building_grid.query_radius(at.x, at.y, BUILDING_HIT)) {
        if (c.buildings[b].owner == s || dist_sq(at, c.buildings[b].pos) > BUILDING_HIT_SQ) {
            continue;
        }
        // Circles use a multiplier of 0.2, so 12 becomes 2.4 before truncation. Arrows use 1.0, so
        // they deal the full 15.
        add_damage(c.scratch.building_damage[b], truncate_damage(dmg * pr.building_mult));
        return;
    }
    for (std::size_t k = 0; k < c.stars.size(); ++k) {
        if (dist_sq(at, c.stars[k].pos) > STAR_HIT_SQ) continue;
        // Star damage is unscaled. The shooter's seat is recorded as the star's last attacker. If
        // no star is within 38 either, the shot lands with no effect.
        add_damage(c.scratch.star_damage[k], pr.damage);
        c.scratch.star_last_attacker[k] = s;
        return;
    }
}

// A star's shot hurts units of every seat and nothing else.
void land_star_shot(LandingContext& c, const Projectile& pr, Position at) {
    // any_seat is true, so the seat argument 0 is never compared.
    const std::size_t j = nearest_unit_within(c, at, true, 0);
    if (j == NOT_FOUND) return;
    add_damage(c.scratch.unit_damage[j], pr.damage);
    // A star shot launched without a splash radius falls back to STAR_SHOT_SPLASH.
    const float r = pr.splash_radius > 0.0f ? pr.splash_radius : STAR_SHOT_SPLASH;
    splash_units(c, at, r, j, true, 0, truncate_damage(static_cast<float>(pr.damage) * 0.5f));
}

}  // namespace

void update_projectiles(std::vector<Projectile>& projectiles, std::vector<Unit>& units,
                        std::vector<Building>& buildings, std::vector<Star>& stars,
                        const std::array<PlayerBuffs, 8>& buffs,
                        const std::array<UpgradeBonuses, 8>& bonuses, uint32_t tick,
                        const SpatialGrid& unit_grid, const SpatialGrid& building_grid,
                        CombatScratch& scratch, const GameMap& map) {
    // Sizes the per-entity damage accumulators for this tick. Landing helpers only add to them,
    // and apply_combat_damage consumes them.
    scratch.prepare(units.size(), buildings.size(), stars.size());
    LandingContext c{units, buildings, stars, unit_grid, building_grid, scratch, map};
    for (Projectile& pr : projectiles) {
        // prev_pos records where the projectile was before this tick's move.
        pr.prev_pos = pr.pos;
        pr.pos.x = pr.pos.x + pr.velocity.x;
        pr.pos.y = pr.pos.y + pr.velocity.y;
        // A projectile launched with n ticks lands on its n-th update. With n = 3, the first
        // update goes 3→2, the second 2→1, and the third lands after three moves.
        if (pr.ticks_left >= 2) {
            pr.ticks_left -= 1;
            continue;
        }
        // A count of 0 marks the projectile for removal at the end of the tick.
        pr.ticks_left = 0;
        // Only projectiles without a shooter take the star-shot path, which hurts units of every
        // seat.
        if (!pr.shooter.has_value()) {
            land_star_shot(c, pr, pr.pos);
        } else if (pr.ground_impact && pr.splash) {
            land_shell(c, pr, *pr.shooter, pr.pos);
        } else {
            land_shot(c, pr, *pr.shooter, pr.pos);
        }
    }
    // Damage is applied only after every projectile has landed. Every landing this tick therefore
    // sees the same units, including those the tick's damage will kill.
    apply_combat_damage(units, buildings, stars, buffs, bonuses, tick, scratch);
    // Landed projectiles are removed. erase_if keeps the remaining projectiles in their order.
    std::erase_if(projectiles, [](const Projectile& pr) { return pr.ticks_left == 0; });
}

}  // namespace quill
