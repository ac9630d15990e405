// Speed of the fighting phases (stars, firing, projectile flight, melee) in a dense clash.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>

#include "core/rng.h"
#include "sim/arena_test_fixture.h"
#include "sim/combat.h"
#include "sim/projectile.h"
#include "sim/star.h"

namespace quill {
namespace {

// The test battlefield plus the tick the phases are run at.
struct Clash : arena::Arena {
    uint32_t tick = 0;
};

// Two armies of `per_side` units face each other across the centre, 8 units apart, in
// contact along a front; hit points are huge so the lists keep their size (steady state).
Clash make_clash(int per_side, bool squares_only) {
    Clash c;
    c.rng = ChaCha8Rng::seed_from_u64(1);  // the bench's own stream, so timings compare with earlier runs
    const UnitType mix[] = {UnitType::Square, UnitType::Circle, UnitType::Triangle,
                            UnitType::Square, UnitType::Circle, UnitType::Catapult};
    const int columns = 100;
    for (int side = 0; side < 2; ++side) {
        for (int i = 0; i < per_side; ++i) {
            const float x = 850.0f + 8.0f * static_cast<float>(i % columns);
            const float depth = 8.0f * static_cast<float>(i / columns);
            const float y = side == 0 ? 1246.0f - depth : 1254.0f + depth;
            const UnitType type = squares_only ? UnitType::Square : mix[i % 6];
            const std::size_t k = c.add_unit(type, static_cast<PlayerId>(side), {x, y}, 1000000000);
            c.units[k].attack_moving = true;
        }
    }
    return c;
}

void fight_one_tick(Clash& c) {
    c.refill_grids();
    update_star_aggro(c.stars, c.units, c.unit_grid);
    move_stars(c.stars, c.units, c.map, c.unit_grid);
    star_melee_combat(c.stars, c.units, c.tick, c.map, c.unit_grid);
    star_fire_projectiles(c.stars, c.units, c.projectiles, c.map, c.unit_grid);
    star_charge_aoe(c.stars, c.units, c.tick, c.unit_grid);
    collect_firing_units(c.units, c.scratch);
    fire_circle_projectiles(c.units, c.buildings, c.stars, c.buffs, c.bonuses, c.projectiles,
                            c.unit_grid, c.building_grid, c.map, c.rng, c.scratch);
    fire_catapult_projectiles(c.units, c.buildings, c.stars, c.buffs, c.bonuses, c.projectiles,
                              c.unit_grid, c.building_grid, c.map, c.scratch);
    fire_arrow_tower_projectiles(c.buildings, c.units, c.projectiles, c.map, c.buffs, c.unit_grid,
                                 c.scratch);
    update_projectiles(c.projectiles, c.units, c.buildings, c.stars, c.buffs, c.bonuses, c.tick,
                       c.unit_grid, c.building_grid, c.scratch, c.map);
    resolve_combat(c.units, c.buildings, c.stars, c.buffs, c.bonuses, c.tick, c.unit_grid,
                   c.scratch, c.map);
    c.tick += 1;
}

void BM_FightingPhases(benchmark::State& state) {
    Clash c = make_clash(static_cast<int>(state.range(0)), state.range(1) != 0);
    for (int i = 0; i < 40; ++i) fight_one_tick(c);  // warm-up: projectiles in flight, buffers grown
    for (auto _ : state) {
        fight_one_tick(c);
        benchmark::DoNotOptimize(c.units.data());
    }
    state.counters["units"] = static_cast<double>(c.units.size());
    state.counters["projectiles"] = static_cast<double>(c.projectiles.size());
}
// Args: units per side, squares only (the stress scenario) or a mix of every type.
BENCHMARK(BM_FightingPhases)
    ->Args({1500, 1})
    ->Args({6000, 1})
    ->Args({1500, 0})
    ->Args({6000, 0})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quill
