// Speed of the Movement and Separation phases with the stress scenario's armies marching and packed.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <optional>

#include "sim/game.h"
#include "sim/movement.h"
#include "sim/scenario_preset.h"
#include "sim/separation.h"

namespace quill {
namespace {

constexpr uint32_t MOVING_UNITS_PER_SEAT = 1500;
constexpr Position CENTRE{1250.0f, 1250.0f};

// What the tick does around the two phases, without the other phases: armies only walk.
void advance(GameState& s, const std::array<UpgradeBonuses, MAX_PLAYERS>& upgrades) {
    if (s.buildings_dirty) {
        s.map.rebuild_building_obstacles(s.buildings);
        s.flow_field_cache.clear();
        s.building_grid.rebuild_from(s.buildings);
        s.buildings_dirty = false;
    }
    s.unit_grid.rebuild(s.units);
    run_movement_phase(s, upgrades);
    run_separation_phase(s);
    s.tick_count += 1;
}

// The stress scenario with every army attack-moving to the centre, walked `warm_ticks` ticks.
GameState stress_state(uint32_t seats, uint32_t warm_ticks) {
    const ScenarioConfig scenario{WinCondition::Never, std::nullopt, MOVING_UNITS_PER_SEAT};
    GameState s = GameState::new_with_scenario(42, seats, terrain_cfg(ScenarioPreset::StressTest),
                                               scenario, 2500.0f, 2500.0f);
    for (Unit& u : s.units) {
        u.move_target = CENTRE;
        u.attack_moving = true;
    }
    const std::array<UpgradeBonuses, MAX_PLAYERS> upgrades{};
    for (uint32_t t = 0; t < warm_ticks; ++t) advance(s, upgrades);
    return s;
}

void BM_MovementAndSeparation(benchmark::State& state) {
    GameState s = stress_state(static_cast<uint32_t>(state.range(0)),
                               static_cast<uint32_t>(state.range(1)));
    const std::array<UpgradeBonuses, MAX_PLAYERS> upgrades{};
    for (auto _ : state) {
        advance(s, upgrades);
        benchmark::DoNotOptimize(s.units.data());
    }
    state.counters["units"] = static_cast<double>(s.units.size());
}
// Seats, then ticks walked before measuring: 60 marching out of the bases, 900 packed in the middle.
BENCHMARK(BM_MovementAndSeparation)
    ->Args({2, 60})
    ->Args({8, 60})
    ->Args({2, 900})
    ->Args({8, 900})
    ->Unit(benchmark::kMillisecond);

void BM_SeparationPacked(benchmark::State& state) {
    GameState s = stress_state(static_cast<uint32_t>(state.range(0)), 900);
    const std::vector<Unit> start = s.units;
    for (auto _ : state) {
        s.units = start;  // same crowd every time
        run_separation_phase(s);
        benchmark::DoNotOptimize(s.separation_push_x.data());
    }
}
BENCHMARK(BM_SeparationPacked)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quill
