// Whole-tick speed and state size in the Stress Test scenario: 1,500 Squares per seat marching
// to the map centre by attack-move from tick 1, meeting and fighting, over ticks 0 to 2,000.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

#include "bench_allocations.h"
#include "core/worker_pool.h"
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

// Cores this process may run on.
size_t allowed_cores() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<size_t>(CPU_COUNT(&set));
#endif
    return std::max<unsigned>(std::thread::hardware_concurrency(), 1);
}

// One thread per allowed core spinning at normal priority while it lives: the window's own
// threads, bots and a browser competing with the tick on a player's machine.
class BusyCores {
public:
    BusyCores() {
        for (size_t i = allowed_cores(); i > 0; --i)
            spinners_.emplace_back([this] {
                uint64_t n = 0;
                while (!stop_.load(std::memory_order_relaxed)) benchmark::DoNotOptimize(n += 1);
            });
    }
    ~BusyCores() {
        stop_.store(true);
        for (std::thread& t : spinners_) t.join();
    }
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> spinners_;
};

constexpr uint32_t SIDE_BY_SIDE_TICKS = 1000;
constexpr uint32_t SIDE_BY_SIDE_STEADY_FROM = 750;
// The two matches take turns this many ticks at a time, so both see the same background load.
constexpr uint32_t TURN_TICKS = 20;

struct StressRun {
    GameState state;
    std::vector<double> tick_ns;
    uint64_t steady_allocations = 0;
};

void run_stress_ticks(StressRun& r, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t t = r.state.tick_count;
        if (t == 1) r.state.submit_commands(attack_move_to_centre(r.state));
        const uint64_t before = allocations_so_far();
        r.tick_ns.push_back(nanos(r.state.tick_profiled().total_time));
        if (t >= SIDE_BY_SIDE_STEADY_FROM) r.steady_allocations += allocations_so_far() - before;
    }
}

// Switches the thread count and starts its helpers outside the timed ticks.
void use_tick_threads(size_t count) {
    set_tick_threads(count);
    parallel_chunks(MAX_TICK_THREADS * 64, 1, [](size_t, size_t, size_t) {});
}

void report_run(benchmark::State& bench, const char* name, StressRun& r) {
    std::sort(r.tick_ns.begin(), r.tick_ns.end());
    const size_t n = r.tick_ns.size();
    const std::string prefix(name);
    bench.counters[prefix + "_median_ms"] = r.tick_ns[n / 2] / 1e6;
    bench.counters[prefix + "_p99_ms"] = r.tick_ns[(n * 99 + 99) / 100 - 1] / 1e6;
    bench.counters[prefix + "_steady_allocs_per_tick"] =
        static_cast<double>(r.steady_allocations) / (SIDE_BY_SIDE_TICKS - SIDE_BY_SIDE_STEADY_FROM);
}

// The 8-seat Stress Test on one thread and on the default thread count, side by side in one
// run; with arg 1 every allowed core is kept busy by a spinning thread for the whole run.
void BM_StressTestMatchThreads(benchmark::State& bench) {
    const bool loaded = bench.range(0) != 0;
    const size_t default_threads = tick_threads();
    std::optional<StressRun> one;
    std::optional<StressRun> many;
    for (auto _ : bench) {
        bench.PauseTiming();
        one.emplace(StressRun{new_preset_match(42, 8, ScenarioPreset::StressTest), {}, 0});
        many.emplace(StressRun{new_preset_match(42, 8, ScenarioPreset::StressTest), {}, 0});
        one->tick_ns.reserve(SIDE_BY_SIDE_TICKS);
        many->tick_ns.reserve(SIDE_BY_SIDE_TICKS);
        std::optional<BusyCores> busy;
        if (loaded) busy.emplace();
        bench.ResumeTiming();
        for (uint32_t done = 0; done < SIDE_BY_SIDE_TICKS; done += TURN_TICKS) {
            use_tick_threads(1);
            run_stress_ticks(*one, TURN_TICKS);
            use_tick_threads(0);
            run_stress_ticks(*many, TURN_TICKS);
        }
        bench.PauseTiming();
        busy.reset();
        bench.ResumeTiming();
    }
    report_run(bench, "one_thread", *one);
    report_run(bench, "default", *many);
    bench.counters["default_threads"] = static_cast<double>(default_threads);
    bench.counters["busy_cores"] = loaded ? static_cast<double>(allowed_cores()) : 0.0;
    bench.counters["median_ratio"] = bench.counters["default_median_ms"] / bench.counters["one_thread_median_ms"];
    bench.counters["p99_ratio"] = bench.counters["default_p99_ms"] / bench.counters["one_thread_p99_ms"];
}
BENCHMARK(BM_StressTestMatchThreads)
    ->ArgName("loaded")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace quill
