// Speed of one built-in AI step for one seat of an 8-seat match with 300 units per seat.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "ai/simple_ai.h"
#include "sim/match_script.h"

namespace quill {
namespace {

constexpr uint32_t SEATS = 8;
constexpr uint32_t UNITS_PER_SEAT = 300;

// A Standard 8-seat map at tick 1,200 (after the opening, raids allowed) with every seat's
// army laid out in rings around its base and a column marching toward the centre, some hurt.
GameState crowded_match() {
    GameState s = new_preset_match(11, SEATS, ScenarioPreset::Standard);
    s.tick_count = 1200;
    const Position centre{s.map.width * 0.5f, s.map.height * 0.5f};
    for (uint32_t seat = 0; seat < SEATS; ++seat) {
        const Position base = s.map.bases[seat];
        s.resources[seat] = 1200;
        for (uint32_t k = 0; k < UNITS_PER_SEAT; ++k) {
            Position p;
            if (k < 200) {
                const float angle = 2.39996f * static_cast<float>(k);
                const float radius = 30.0f + 2.0f * static_cast<float>(k);
                p = Position{base.x + radius * std::cos(angle), base.y + radius * std::sin(angle)};
            } else {
                const float t = static_cast<float>(k - 200) / 100.0f;
                p = Position{base.x + (centre.x - base.x) * t, base.y + (centre.y - base.y) * t};
            }
            const UnitType type = static_cast<UnitType>(k % 3);
            const int32_t hp = k % 17 == 0 ? 10 : unit_stats(type).max_hp;
            s.units.push_back(make_unit(s.next_entity_id++, type, static_cast<PlayerId>(seat), p, hp, 0.0f));
        }
    }
    return s;
}

// The steady case: the seat's memory carries over, squads already formed.
void BM_AiStepOneSeat(benchmark::State& state) {
    GameState s = crowded_match();
    AiState ai;
    generate_commands(s, 0, ai);
    size_t orders = 0;
    for (auto _ : state) {
        const std::vector<PlayerCommand> out = generate_commands(s, 0, ai);
        orders = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["orders"] = static_cast<double>(orders);
}
BENCHMARK(BM_AiStepOneSeat)->Unit(benchmark::kMicrosecond);

// The busiest case: a fresh memory every call, so squads, raid and scout are formed each time.
void BM_AiStepOneSeatFreshMemory(benchmark::State& state) {
    GameState s = crowded_match();
    size_t orders = 0;
    for (auto _ : state) {
        AiState ai;
        const std::vector<PlayerCommand> out = generate_commands(s, 0, ai);
        orders = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["orders"] = static_cast<double>(orders);
}
BENCHMARK(BM_AiStepOneSeatFreshMemory)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quill
