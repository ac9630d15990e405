// Neutral stars: leash and aggro, chasing and walking home, melee, volleys and the charged blast.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/entity.h"
#include "world/map.h"
#include "world/spatial_grid.h"

namespace quill {

// The tick runs these five in this order at the start of its Projectiles phase, all with the
// units grid refilled at that point. They draw no random numbers. Damage is subtracted
// from `Unit::hp` directly (no armour); dead units stay in the list until combat removes them.

// Drops the aggro of every star with no unit of its aggro seat within 200 of its home.
void update_star_aggro(std::vector<Star>& stars, const std::vector<Unit>& units,
                       const SpatialGrid& grid);

// Chases the nearest unit of the aggro seat inside the leash (1 unit per tick, stopping at
// melee reach), or walks home without aggro. Mountain cells stop a star.
void move_stars(std::vector<Star>& stars, const std::vector<Unit>& units, const GameMap& map,
                const SpatialGrid& grid);

// Strikes the nearest unit of the aggro seat within 51, splashing half onto every other
// unit within 51 of any seat; a strike every 19 ticks.
void star_melee_combat(std::vector<Star>& stars, std::vector<Unit>& units, uint32_t tick,
                       const GameMap& map, const SpatialGrid& grid);

// Medium and Strong stars fire a fan of 2 or 3 shots at the nearest unit of the aggro seat
// within 120, every 25 ticks.
void star_fire_projectiles(std::vector<Star>& stars, const std::vector<Unit>& units,
                           std::vector<Projectile>& projectiles, const GameMap& map,
                           const SpatialGrid& grid);

// Medium and Strong stars charge while fighting and release a blast on every unit around.
void star_charge_aoe(std::vector<Star>& stars, std::vector<Unit>& units, uint32_t tick,
                     const SpatialGrid& grid);

}  // namespace quill
