// Map generation speed: a Standard map for eight seats should take well under 20 ms.
#include <benchmark/benchmark.h>

#include "sim/scenario_preset.h"
#include "world/map.h"

namespace quill {
namespace {

// Each iteration generates with the next seed, so the time averages over many Standard layouts
// rather than one map built again; the config is built once, outside the timed loop.
void BM_GenerateStandardEightSeats(benchmark::State& state) {
    const TerrainGenConfig cfg = terrain_cfg(ScenarioPreset::Standard);
    uint64_t seed = 0;
    for (auto _ : state) {
        GameMap map = GameMap::generate_with_config(seed, 8, cfg, 2500.0f, 2500.0f);
        benchmark::DoNotOptimize(map);
        seed += 1;
    }
}
BENCHMARK(BM_GenerateStandardEightSeats)->Unit(benchmark::kMillisecond);

// The same loop for the Symmetric preset with two seats on the same 2,500 x 2,500 size, so the two
// results differ only in preset and seat count.
void BM_GenerateSymmetricTwoSeats(benchmark::State& state) {
    const TerrainGenConfig cfg = terrain_cfg(ScenarioPreset::Symmetric);
    uint64_t seed = 0;
    for (auto _ : state) {
        GameMap map = GameMap::generate_with_config(seed, 2, cfg, 2500.0f, 2500.0f);
        benchmark::DoNotOptimize(map);
        seed += 1;
    }
}
BENCHMARK(BM_GenerateSymmetricTwoSeats)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quill
