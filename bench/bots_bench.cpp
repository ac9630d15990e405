// Speed of the bot side: observations, their JSON, and a round trip through a real Python bot.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include "ai/bot_obs.h"
#include "blank_map.h"
#include "ai/python_ai.h"
#include "core/json.h"
#include "io/executable_dir.h"
#include "view/remote_view.h"

namespace quill {
namespace {

// A seat's record in a big fight: own units spread over the map, some enemies, all nodes.
BotGameObs big_obs(uint32_t own_units) {
    BotGameObs obs;
    obs.tick = 123456;
    obs.resources = 4321;
    for (uint32_t i = 0; i < own_units; ++i) {
        const float x = 37.3f + static_cast<float>(i % 97) * 24.71f;
        const float y = 12.9f + static_cast<float>(i / 97) * 31.37f;
        obs.my_units.push_back({i + 100, x, y, static_cast<uint8_t>(i % 4), static_cast<int32_t>(20 + i % 80), 100,
                                i % 3 == 0, i % 5 == 0});
    }
    for (uint32_t i = 0; i < 24; ++i)
        obs.my_buildings.push_back({i + 1, 400.5f + static_cast<float>(i) * 10.25f, 300.75f, static_cast<uint8_t>(i % 5),
                                    1500, 1500, true, i, {1, 2, 0, 3, 0, 1}});
    for (uint32_t i = 0; i < 200; ++i)
        obs.enemy_units.push_back({i + 5000, 1800.1f + static_cast<float>(i), 2100.2f, 1, 60, 60, false, false});
    for (uint32_t i = 0; i < 30; ++i)
        obs.resource_nodes.push_back({static_cast<float>(i) * 80.3f, 1250.0f, 0.5f + static_cast<float>(i) * 0.049f,
                                      static_cast<uint8_t>(i % 3)});
    return obs;
}

void BM_ObsToJson(benchmark::State& state) {
    const BotGameObs obs = big_obs(static_cast<uint32_t>(state.range(0)));
    size_t bytes = 0;
    for (auto _ : state) {
        Result<std::string> json = obs_to_json(obs);
        bytes = json->size();
        benchmark::DoNotOptimize(json);
    }
    state.counters["json_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ObsToJson)->Arg(300)->Arg(1500)->Unit(benchmark::kMicrosecond);

// Eight seats of 300 units on a full map, seat 0 seeing everything: the view walk and filter.
void BM_ObserveView(benchmark::State& state) {
    GameMap m = blank_bench_map();
    for (uint32_t i = 0; i < 30; ++i) m.resource_nodes.push_back({{static_cast<float>(i) * 80.0f, 900.0f}, 1.0f, std::nullopt});
    RemoteGameView view(std::move(m), 8);
    // Fog first: a full snapshot replaces the unit list.
    GameStateMessage fog;
    fog.fow_grid.assign((125 * 125 + 7) / 8, 0xFF);
    view.apply(std::move(fog));
    uint32_t id = 1;
    for (PlayerId seat = 0; seat < 8; ++seat)
        for (uint32_t i = 0; i < 300; ++i, ++id)
            view.units_mut().push_back(make_unit(id, UnitType::Square, seat,
                                                 {static_cast<float>((id * 37) % 2500), static_cast<float>((id * 91) % 2500)},
                                                 100, 0.0f));
    for (auto _ : state) {
        BotGameObs obs = observe_view(view, 0);
        benchmark::DoNotOptimize(obs);
    }
}
BENCHMARK(BM_ObserveView)->Unit(benchmark::kMicrosecond);

// Tick line out, reply in, through a starter bot of the bundle built beside this benchmark.
void BM_BotRoundTrip(benchmark::State& state) {
    const std::optional<std::filesystem::path> exe_dir = executable_dir();
    const std::filesystem::path resources = exe_dir.value_or(".") / "../Quillrow-RTS.app/Contents/Resources";
    BotLaunch launch;
    launch.interpreter = "python3";
    launch.script = (resources / "bots/rusher.py").string();
    launch.env = bot_environment((resources / "sdk").string());
    launch.env.push_back("PYTHONDONTWRITEBYTECODE=1");
    Result<PythonAiProxy> proxy = PythonAiProxy::spawn_launch(launch, 0);
    if (!proxy.ok()) {
        state.SkipWithError(proxy.message().c_str());
        return;
    }
    const BotGameObs obs = big_obs(static_cast<uint32_t>(state.range(0)));
    const std::string line = bot_tick_line(*obs_to_json(obs));
    const size_t cap = bot_answer_cap(obs.my_units.size(), obs.my_buildings.size());
    size_t commands = 0;
    for (auto _ : state) {
        const std::vector<PlayerCommand> batch = proxy->tick_raw(line, cap);
        commands = batch.size();
    }
    state.counters["commands"] = static_cast<double>(commands);
}
BENCHMARK(BM_BotRoundTrip)->Arg(50)->Arg(1500)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quill
