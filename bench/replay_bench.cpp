// Replay files at the size of a 30-minute match: reading 100,000 commands, and re-simulating.
#include <benchmark/benchmark.h>

#include "core/json.h"
#include "io/replay.h"
#include "io/replay_playback.h"
#include "sim/scenario_preset.h"

namespace quill {
namespace {

constexpr uint32_t THIRTY_MINUTES_TICKS = 30 * 60 * 24;

std::string big_replay_text() {
    ReplayData r;
    r.seed = 42;
    r.terrain_cfg = terrain_cfg(ScenarioPreset::Standard);
    r.base_income = {0, 0, 0, 0};
    r.metadata = {{"scenario", "Standard"}};
    for (uint32_t i = 0; i < 100'000; ++i) {
        const uint32_t tick = i * THIRTY_MINUTES_TICKS / 100'000;
        const PlayerId seat = static_cast<PlayerId>(i % 4);
        Command c = (i % 3 == 0) ? Command(Command::MoveGroup{{i, i + 1, i + 2}, {1234.5f + seat, 830.25f}})
                                 : Command(Command::AttackMove{i, {float(i % 2500), 1250.5f}});
        r.frames.push_back(ReplayFrame{tick, {PlayerCommand{seat, c}}});
    }
    for (uint32_t t = 24; t <= THIRTY_MINUTES_TICKS; t += 24) r.checksums.push_back({t, 0x9e3779b97f4a7c15ull * t});
    return replay_to_json(r);
}

void BM_ParseReplay100kCommands(benchmark::State& state) {
    const std::string text = big_replay_text();
    for (auto _ : state) {
        auto r = parse_replay(text);
        if (!r.ok()) state.SkipWithError(r.message().c_str());
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseReplay100kCommands)->Unit(benchmark::kMillisecond);

// Re-simulating the check of a quiet 30-minute, four-seat match (no orders, spawning only).
void BM_VerifyThirtyMinuteReplay(benchmark::State& state) {
    GameState recorded = GameState::new_with_terrain_config(42, 4, terrain_cfg(ScenarioPreset::Standard), 2500.0f, 2500.0f);
    recorded.start_recording();
    for (uint32_t t = 0; t < THIRTY_MINUTES_TICKS && recorded.game_result == 0; ++t) recorded.tick();
    ChecksumLog checksums = recorded.take_checksums();
    const ReplayData r = ReplayData::from_log(42, terrain_cfg(ScenarioPreset::Standard), ScenarioConfig{},
                                              {0, 0, 0, 0}, {}, {}, 4, {}, {}, recorded.take_recording().value(),
                                              std::move(checksums));
    for (auto _ : state) {
        const ReplayCheck check = verify_replay(r);
        if (check.divergence) state.SkipWithError("diverged");
        benchmark::DoNotOptimize(check);
    }
}
BENCHMARK(BM_VerifyThirtyMinuteReplay)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace quill

namespace quill {
namespace {
void BM_ParseJsonOnly100kCommands(benchmark::State& state) {
    const std::string text = big_replay_text();
    for (auto _ : state) {
        auto r = parse_json(text);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_ParseJsonOnly100kCommands)->Unit(benchmark::kMillisecond);
}  // namespace
}  // namespace quill
