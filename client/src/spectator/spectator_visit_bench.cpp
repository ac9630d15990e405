// A spectator visit's display frame under a feed that changes the map seed in every frame: the
// frame takes 1,024 waiting messages, each of a new seed, against the 16.7 ms of a 60-frame second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "io/msgpack_test_writer.h"
#include "spectator/spectator_visit.h"
#include "ui/key_bindings.h"

namespace quill {
namespace {

std::vector<uint8_t> small_frame(uint64_t seed) {
    SpectatorFrame f;
    f.tick = seed;
    f.map_seed = seed;
    f.num_players = 2;
    return msgpack_test::encode_frame(f, msgpack_test::Form::Array);
}

void BM_SpectatorFrameOf1024NewSeeds(benchmark::State& state) {
    auto [feed, frames] = make_channel<std::vector<uint8_t>>();
    // Nobody signed in, and a web API that refuses at once: the panel's pool requests end quickly.
    VisitClock::time_point now = VisitClock::now();
    SpectatorVisit visit = start_spectator_visit("ws://127.0.0.1:9/ws/spectate", std::move(frames), "m1", std::nullopt,
                                                 "http://127.0.0.1:1/api", now);
    const KeyBindings bindings = KeyBindings::defaults();
    Ui ui;
    ui.frame_time = 1.0f / 60.0f;
    uint64_t seed = 1;
    feed.send(small_frame(seed++));
    update_spectator_visit(visit, ui, bindings, now);
    for (auto _ : state) {
        state.PauseTiming();
        for (size_t i = 0; i < MAX_MESSAGES_PER_FRAME; ++i) feed.send(small_frame(seed++));
        reset_draw_list(ui.dl);
        now += std::chrono::milliseconds(16);
        state.ResumeTiming();
        if (update_spectator_visit(visit, ui, bindings, now)) {
            state.SkipWithError("the visit ended");
            break;
        }
    }
}
BENCHMARK(BM_SpectatorFrameOf1024NewSeeds)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace quill
