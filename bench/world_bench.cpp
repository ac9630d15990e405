// Speed of the world queries the tick leans on: flow fields, fog of war, grid refills.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "sim/entity.h"
#include "sim/scenario_preset.h"
#include "world/fow.h"
#include "world/pathfinding.h"
#include "world/map.h"
#include "world/spatial_grid.h"

namespace quill {
namespace {

// The Standard map for eight seats, with each base's eight buildings blocking their cells.
GameMap blocked_standard_map() {
    // The map uses seed 7, eight seats and the Standard terrain config, on a 2,500 × 2,500 world.
    GameMap map = GameMap::generate_with_config(7, 8, terrain_cfg(ScenarioPreset::Standard), 2500.0f, 2500.0f);
    std::vector<Building> buildings;
    // These are the x/y offsets from each base's position: a 2×2 block at 0 and 60, plus four
    // corner buildings at -55 and 115 on each axis.
    const float offsets[8][2] = {{0, 0}, {60, 0}, {0, 60}, {60, 60}, {-55, -55}, {115, -55}, {-55, 115}, {115, 115}};
    for (const Position& base : map.bases)
        for (const auto& o : offsets) {
            Building b;
            b.pos = Position{base.x + o[0], base.y + o[1]};
            buildings.push_back(b);
        }
    // Only the building positions are set; the map turns them into blocked cells.
    map.rebuild_building_obstacles(buildings);
    return map;
}

std::vector<Unit> bench_units(size_t count, PlayerId owner, float spread, uint32_t seed) {
    std::vector<Unit> units;
    uint32_t s = seed;
    const auto next = [&s] {
        // This linear congruential step wraps modulo 2^32 as unsigned arithmetic. The top 24 bits
        // divided by 2^24 give a float in [0, 1).
        s = s * 1664525u + 1013904223u;
        return static_cast<float>(s >> 8) / 16777216.0f;
    };
    for (size_t i = 0; i < count; ++i) {
        // Each axis lands within ±spread/2 of the centre (1250, 1250). A spread of 2400 covers
        // [50, 2450); 600 gives a 600-wide square in the middle.
        const float x = 1250.0f + (next() - 0.5f) * spread;
        const float y = 1250.0f + (next() - 0.5f) * spread;
        // Ids run from 0 to count-1, and the type cycles through the first four UnitType values by
        // index.
        units.push_back(make_unit(static_cast<uint32_t>(i), static_cast<UnitType>(i % 4), owner, Position{x, y}, 100, 0.0f));
    }
    return units;
}

void BM_FlowField125(benchmark::State& state) {
    const GameMap map = blocked_standard_map();
    PathfindingContext ctx = PathfindingContext::new_sized(125, 125);
    // The goal is snapped to the pathable cell nearest the grid's middle cell (62, 62).
    const GridCell goal = find_nearest_pathable_cell(map, 62, 62);
    for (auto _ : state) {
        // The context is built once outside the loop, so its sizing is not timed; only the field
        // computation and the returned field are.
        FlowField f = compute_flow_field_ctx(goal.col, goal.row, map, true, ctx);
        benchmark::DoNotOptimize(f.dirs.data());
    }
}
BENCHMARK(BM_FlowField125)->Unit(benchmark::kMicrosecond);

// Fog of one seat with 1,500 units: spread over the whole map, and massed as one army.
void BM_FogOneSeat1500(benchmark::State& state) {
    const GameMap map = blocked_standard_map();
    const std::vector<Unit> units = bench_units(1500, 0, static_cast<float>(state.range(0)), 7);
    std::vector<Building> buildings;
    FogBucketCache cache;
    for (auto _ : state) {
        // The cache lives across iterations and no buildings are passed, so only the 1,500 units
        // of seat 0 give vision.
        std::vector<uint8_t> grid = compute_fow_for_player(units, buildings, map, 1.0f, 0, cache);
        benchmark::DoNotOptimize(grid.data());
    }
}
// The argument is the spread: 2400 scatters the units over the map, and 600 masses them as one
// army.
BENCHMARK(BM_FogOneSeat1500)->Arg(2400)->Arg(600)->Unit(benchmark::kMicrosecond);

void BM_UnitGridRefill1500(benchmark::State& state) {
    const std::vector<Unit> units = bench_units(1500, 0, 2400.0f, 9);
    SpatialGrid grid = SpatialGrid::new_for_world(2500.0f, 2500.0f, UNIT_GRID_INV_CELL_SIZE);
    for (auto _ : state) {
        // The grid is created once outside the loop, so only the rebuild of the same object is
        // timed.
        grid.rebuild(units);
        benchmark::DoNotOptimize(grid.occupied.data());
    }
}
BENCHMARK(BM_UnitGridRefill1500)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quill
