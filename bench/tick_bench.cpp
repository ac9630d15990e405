// Whole-tick speed and state size in the Stress Test scenario: 1,500 Squares per seat marching
// to the map centre by attack-move from tick 1, meeting and fighting, over ticks 0 to 2,000.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "bench_allocations.h"
#include "sim/match_script.h"

namespace quill {
namespace {

constexpr uint32_t STRESS_TICKS = 2000;
// Allocations are counted over the last ticks only, once buffers have grown.
constexpr uint32_t STEADY_FROM_TICK = 1500;

// Every seat sends its whole army to the centre by attack-move.
std::vector<PlayerCommand> attack_move_to_centre(const GameState& s) {
    std::vector<PlayerCommand> batch;
    for (uint32_t seat = 0; seat < s.num_players; ++seat) {
        Command::AttackMoveGroup order;
        order.target = Position{s.map.width * 0.5f, s.map.height * 0.5f};
        for (const Unit& u : s.units)
            if (u.owner == seat) order.unit_ids.push_back(u.id);
        batch.push_back(PlayerCommand{static_cast<PlayerId>(seat), std::move(order)});
    }
    return batch;
}

template <typename T>
size_t bytes_of(const std::vector<T>& v) { return v.capacity() * sizeof(T); }

size_t grid_bytes(const SpatialGrid& g) {
    return bytes_of(g.cell_start) + bytes_of(g.items) + bytes_of(g.occupied) + bytes_of(g.item_cell);
}

// Heap and inline bytes of the state's big parts (entities, grids, caches, work buffers).
size_t approx_state_bytes(const GameState& s) {
    size_t n = sizeof(GameState);
    n += bytes_of(s.units) + bytes_of(s.buildings) + bytes_of(s.projectiles) + bytes_of(s.stars);
    n += bytes_of(s.pending_commands) + bytes_of(s.events);
    s.flow_field_cache.for_each([&](const auto&, const FlowField& field) { n += sizeof(field) + bytes_of(field.dirs) + 16; });
    for (const PathfindingContext& p : s.movement_scratch.field_searches)
        n += bytes_of(p.cell_flags) + bytes_of(p.map_flags) + bytes_of(p.dir) + bytes_of(p.queue);
    if (s.wall_distance) n += bytes_of(s.wall_distance->dist);
    n += bytes_of(s.separation_push_x) + bytes_of(s.separation_push_y) + bytes_of(s.in_range_flags);
    n += bytes_of(s.goal_cells) + bytes_of(s.goal_cell_counts) + bytes_of(s.unit_goals) + bytes_of(s.new_targets);
    n += bytes_of(s.unit_index.entries);
    n += grid_bytes(s.unit_grid) + grid_bytes(s.combat_unit_grid) + grid_bytes(s.building_grid);
    n += bytes_of(s.combat_scratch.unit_damage) + bytes_of(s.combat_scratch.melee_struck);
    n += bytes_of(s.combat_scratch.circle_shots) + bytes_of(s.combat_scratch.catapult_shots);
    for (const auto& row : s.map.tiles) n += bytes_of(row);
    for (const auto& grid : s.fog) n += bytes_of(grid);
    return n;
}

double nanos(const TickDuration& d) { return static_cast<double>(d.secs) * 1e9 + d.nanos; }

// One full run per iteration; per-tick times come from the tick's own profile.
void BM_StressTestMatch(benchmark::State& bench) {
    const uint32_t seats = static_cast<uint32_t>(bench.range(0));
    std::vector<double> tick_ns;
    size_t state_bytes = 0;
    uint64_t steady_allocations = 0;
    for (auto _ : bench) {
        bench.PauseTiming();
        GameState s = new_preset_match(42, seats, ScenarioPreset::StressTest);
        tick_ns.clear();
        tick_ns.reserve(STRESS_TICKS);
        bench.ResumeTiming();
        uint64_t allocations_before = 0;
        for (uint32_t t = 0; t < STRESS_TICKS; ++t) {
            if (t == 1) s.submit_commands(attack_move_to_centre(s));
            if (t == STEADY_FROM_TICK) allocations_before = allocations_so_far();
            tick_ns.push_back(nanos(s.tick_profiled().total_time));
        }
        steady_allocations = allocations_so_far() - allocations_before;
        bench.PauseTiming();
        state_bytes = approx_state_bytes(s);
        bench.ResumeTiming();
    }
    std::sort(tick_ns.begin(), tick_ns.end());
    const size_t n = tick_ns.size();
    bench.counters["median_tick_ms"] = tick_ns[n / 2] / 1e6;
    bench.counters["p99_tick_ms"] = tick_ns[(n * 99 + 99) / 100 - 1] / 1e6;
    bench.counters["max_tick_ms"] = tick_ns.back() / 1e6;
    bench.counters["units"] = 1500.0 * seats;
    bench.counters["steady_allocs_per_tick"] =
        static_cast<double>(steady_allocations) / (STRESS_TICKS - STEADY_FROM_TICK);
    bench.counters["state_MB"] = static_cast<double>(state_bytes) / (1024.0 * 1024.0);
    bench.counters["ticks_per_s"] = benchmark::Counter(static_cast<double>(STRESS_TICKS) * bench.iterations(),
                                                       benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StressTestMatch)->Arg(2)->Arg(8)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quill
