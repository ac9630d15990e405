// A spectator visit's display frame under a feed that changes the map seed in every frame: the
// frame takes 1,024 waiting messages, each of a new seed, against the 16.7 ms of a 60-frame second.
// And the peak memory of a display frame that takes one seed change and then 1,023 messages of
// 16 KiB that each decode to half a megabyte.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "io/msgpack_test_writer.h"
#include "process_memory.h"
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

// A visit watching a feed the benchmark fills, after its first frame (`first`) has been shown.
// Nobody signed in, and a web API that refuses at once: the panel's pool requests end quickly.
struct BenchVisit {
    Sender<std::vector<uint8_t>> feed;
    VisitClock::time_point now = VisitClock::now();
    SpectatorVisit visit;
    KeyBindings bindings = KeyBindings::defaults();
    Ui ui;

    BenchVisit(std::pair<Sender<std::vector<uint8_t>>, Receiver<std::vector<uint8_t>>> channel,
               std::vector<uint8_t> first)
        : feed(std::move(channel.first)),
          visit(start_spectator_visit({"ws://127.0.0.1:9/ws/spectate", std::move(channel.second), {}}, "m1",
                                      std::nullopt, "http://127.0.0.1:1/api", now)) {
        ui.frame_time = 1.0f / 60.0f;
        feed.send(std::move(first));
        update_spectator_visit(visit, ui, bindings, now);
    }

    // A new display frame: a clean draw list, 16 ms on.
    void advance_frame() {
        reset_draw_list(ui.dl);
        now += std::chrono::milliseconds(16);
    }
};

void BM_SpectatorFrameOf1024NewSeeds(benchmark::State& state) {
    uint64_t seed = 1;
    BenchVisit b(make_channel<std::vector<uint8_t>>(), small_frame(seed++));
    for (auto _ : state) {
        state.PauseTiming();
        for (size_t i = 0; i < MAX_MESSAGES_PER_FRAME; ++i) b.feed.send(small_frame(seed++));
        b.advance_frame();
        state.ResumeTiming();
        if (update_spectator_visit(b.visit, b.ui, b.bindings, b.now)) {
            state.SkipWithError("the visit ended");
            break;
        }
    }
}
BENCHMARK(BM_SpectatorFrameOf1024NewSeeds)->Unit(benchmark::kMillisecond)->Iterations(5);

// A frame of `seed` whose one seat holds 16,000 empty item names: 16 KiB on the wire, 32 bytes
// each decoded.
std::vector<uint8_t> fat_frame(uint64_t seed, uint64_t tick) {
    SpectatorFrame f;
    f.tick = tick;
    f.map_seed = seed;
    f.num_players = 2;
    PlayerBuffsState buffs;
    buffs.collected_items.assign(16000, "");
    f.player_buffs = {buffs};
    return msgpack_test::encode_frame(f, msgpack_test::Form::Array);
}

// Aim: the frame's peak resident memory grows by well under 100 MiB (the messages themselves,
// 16 MiB, wait in the channel before it).
void BM_SpectatorFrameAfterASeedChange(benchmark::State& state) {
    uint64_t seed = 1;
    uint64_t tick = 1;
    BenchVisit b(make_channel<std::vector<uint8_t>>(), small_frame(seed));
    int64_t most_growth_kib = 0;
    for (auto _ : state) {
        state.PauseTiming();
        seed += 1;
        for (size_t i = 0; i < MAX_MESSAGES_PER_FRAME; ++i) b.feed.send(fat_frame(seed, tick++));
        b.advance_frame();
        std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
        const int64_t before = status_kib("VmRSS");
        state.ResumeTiming();
        if (update_spectator_visit(b.visit, b.ui, b.bindings, b.now)) {
            state.SkipWithError("the visit ended");
            break;
        }
        most_growth_kib = std::max(most_growth_kib, status_kib("VmHWM") - before);
    }
    state.counters["peak_growth_MiB"] = static_cast<double>(most_growth_kib) / 1024.0;
}
BENCHMARK(BM_SpectatorFrameAfterASeedChange)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace quill
