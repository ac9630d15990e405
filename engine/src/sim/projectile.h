// Ranged attacks: who fires this tick, the volleys of Circles, Catapults and ArrowTowers, and flight.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/rng.h"
#include "sim/combat_scratch.h"
#include "sim/entity.h"
#include "world/map.h"
#include "world/spatial_grid.h"

namespace quill {

inline constexpr float PROJECTILE_SPEED = 6.6675f;

// Firing ranges, which movement also reads to stop a unit once a target is in reach: a Circle's
// radius, and a Catapult's band between its least and greatest distance (squared), within its
// greatest distance.
inline constexpr float CIRCLE_RANGE = 105.0f;
inline constexpr float CATAPULT_MIN_SQ = 2500.0f;
inline constexpr float CATAPULT_MAX_SQ = 25600.0f;
inline constexpr float CATAPULT_RANGE = 160.0f;

// A star's shot splashes this far; the star sets it on the shot, and a shot without one uses it.
inline constexpr float STAR_SHOT_SPLASH = 25.0f;

// A Circle volley grows by one projectile per ExtraProjectile item. Stars drop one item each and
// at most one new star appears every 1,200 ticks, so a thousand such items would take hundreds
// of hours of play: no match played by the rules reaches the cap, while a file asking for
// billions keeps each volley (and the projectile list) bounded.
inline constexpr uint32_t MAX_EXTRA_PROJECTILES = 1000;

// Flight ticks for a shot over distance d: ceil(d / speed), clamped to [1, max_ticks].
uint32_t flight_ticks_for(float d, uint32_t max_ticks);
// Drawn arc height: clamp(0.3 d, 5, 30).
float arc_height_for(float d);

// Fills `cell_seats` (one byte per cell of `grid`, which was refilled from `units`) with the
// seats present in each cell.
void fill_cell_seats(const SpatialGrid& grid, const std::vector<Unit>& units,
                     std::vector<uint8_t>& cell_seats);

// Calls f(index) for what grid.query_radius(x, y, r) yields, in the same order, except the
// cells whose `cell_seats` entry holds no seat other than `seat`: a shooter's search for
// enemies then steps over its own army instead of testing every unit in it.
template <typename F>
void for_each_enemy_candidate(const SpatialGrid& grid, const std::vector<uint8_t>& cell_seats,
                              float x, float y, float r, PlayerId seat, F&& f) {
    // The refill's cell of the two corners is the query's clamped cell range.
    const std::size_t lo = grid.cell_of(x - r, y - r);
    const std::size_t hi = grid.cell_of(x + r, y + r);
    const std::size_t x0 = lo % grid.cols;
    const std::size_t y0 = lo / grid.cols;
    const std::size_t x1 = hi % grid.cols;
    const std::size_t y1 = hi / grid.cols;
    const uint32_t others = ~(1u << seat) & 0xFFu;
    for (std::size_t cy = y0; cy <= y1; ++cy) {
        for (std::size_t cx = x0; cx <= x1; ++cx) {
            const std::size_t c = cx + cy * grid.cols;
            if ((cell_seats[c] & others) == 0) continue;
            for (const std::size_t j : grid.cell(c)) f(j);
        }
    }
}

// Lists the Circles and Catapults ready to fire (plain movers excepted), sets
// any_focus_target and counts their cooldowns down.
void collect_firing_units(std::vector<Unit>& units, CombatScratch& scratch);

// Fires the listed Circles: one jittered volley each (one random word per volley, in list
// order) and their new cooldown. A Circle without a target in range stays ready.
void fire_circle_projectiles(std::vector<Unit>& units, const std::vector<Building>& buildings,
                             const std::vector<Star>& stars,
                             const std::array<PlayerBuffs, 8>& buffs,
                             const std::array<UpgradeBonuses, 8>& bonuses,
                             std::vector<Projectile>& projectiles, const SpatialGrid& unit_grid,
                             const SpatialGrid& building_grid, const GameMap& map,
                             ChaCha8Rng& rng, CombatScratch& scratch);

// Fires the listed Catapults: five shells on a fixed pattern around a target point 50 to
// 160 away. An ordered target that is a star fires nothing (catapults only look up units
// and buildings).
void fire_catapult_projectiles(std::vector<Unit>& units, const std::vector<Building>& buildings,
                               const std::vector<Star>& stars,
                               const std::array<PlayerBuffs, 8>& buffs,
                               const std::array<UpgradeBonuses, 8>& bonuses,
                               std::vector<Projectile>& projectiles,
                               const SpatialGrid& unit_grid, const SpatialGrid& building_grid,
                               const GameMap& map, CombatScratch& scratch);

// Fires every ready ArrowTower at the nearest enemy unit within 180, then counts every
// tower's cooldown down (the ones that just fired too).
void fire_arrow_tower_projectiles(std::vector<Building>& buildings, const std::vector<Unit>& units,
                                  std::vector<Projectile>& projectiles, const GameMap& map,
                                  const std::array<PlayerBuffs, 8>& buffs,
                                  const SpatialGrid& unit_grid, CombatScratch& scratch);

// Moves every projectile one step, resolves the ones that land, applies the summed damage
// and drops the landed projectiles. Nothing is removed from the entity lists here.
void update_projectiles(std::vector<Projectile>& projectiles, std::vector<Unit>& units,
                        std::vector<Building>& buildings, std::vector<Star>& stars,
                        const std::array<PlayerBuffs, 8>& buffs,
                        const std::array<UpgradeBonuses, 8>& bonuses, uint32_t tick,
                        const SpatialGrid& unit_grid, const SpatialGrid& building_grid,
                        CombatScratch& scratch, const GameMap& map);

}  // namespace quill
