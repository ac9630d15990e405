// Melee combat and the damage rules that every attack shares: strike damage, height, counters.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/combat_scratch.h"
#include "sim/entity.h"
#include "world/map.h"
#include "world/spatial_grid.h"

namespace quill {

// f32 product truncated to i32 (saturating, NaN -> 0): the one way damage becomes an integer.
int32_t truncate_damage(float v);

// Adds a hit to an accumulator without overflowing: item values from replay files are
// unbounded, so a sum can exceed i32 where sane play never does.
void add_damage(int32_t& acc, int32_t hit);

// Strike damage of a seat's unit: trunc((base * damage_mult[slot]) * (weapon_level * 0.1 + 1)).
int32_t strike_damage(uint32_t base, std::size_t slot, const PlayerBuffs& buffs,
                      const UpgradeBonuses& bonuses);

// 1.25 from high onto low ground, 0.75 from low onto high, else 1.0.
float height_factor(bool attacker_high, bool target_high);
// height_factor of the cells under two positions (outside the grid is not high ground).
float high_ground_multiplier(const GameMap& map, Position attacker, Position target);

// Counter cycle Square > Triangle > Circle > Square; a Triangle also counters a Catapult.
float counter_multiplier(UnitType attacker, UnitType target);

// Entity lookup by id without per-tick allocation. Lists are appended with rising ids and
// shrink in order, so they are normally sorted and searched by bisection; a list found out
// of order is scanned. The result is the same either way: ids are unique across the lists.
struct IdLookup {
    bool units_sorted = false;
    bool buildings_sorted = false;
    bool stars_sorted = false;
};
inline constexpr std::size_t NOT_FOUND = static_cast<std::size_t>(-1);

IdLookup make_id_lookup(const std::vector<Unit>& units, const std::vector<Building>& buildings,
                        const std::vector<Star>& stars);
std::size_t find_unit(const IdLookup& lookup, const std::vector<Unit>& units, uint32_t id);
std::size_t find_building(const IdLookup& lookup, const std::vector<Building>& buildings,
                          uint32_t id);
std::size_t find_star(const IdLookup& lookup, const std::vector<Star>& stars, uint32_t id);

// The Combat phase: melee strikes, cleave swings and melee cooldowns, then the damage step
// and removal of units and buildings at 0 hp or less. Dead stars stay for the tick's loot.
// `grid` must have been refilled from `units` this phase (its indices are list positions).
void resolve_combat(std::vector<Unit>& units, std::vector<Building>& buildings,
                    std::vector<Star>& stars, const std::array<PlayerBuffs, 8>& buffs,
                    const std::array<UpgradeBonuses, 8>& bonuses, uint32_t tick,
                    const SpatialGrid& grid, CombatScratch& scratch, const GameMap& map);

// Applies the scratch's accumulated damage: armour once per unit per phase (at least 1
// lost), buildings unarmoured, stars take the aggro of their last recorded attacker.
// Removes nothing.
void apply_combat_damage(std::vector<Unit>& units, std::vector<Building>& buildings,
                         std::vector<Star>& stars, const std::array<PlayerBuffs, 8>& buffs,
                         const std::array<UpgradeBonuses, 8>& bonuses, uint32_t tick,
                         CombatScratch& scratch);

}  // namespace quill
