// A local Stress Test match (8 seats x 1,500 units) at speed 1: whole frames of the match screen
// (keys, stepping with the computer seats, fog, drawing) plus the software rasteriser at
// 1,200 x 800, against the 16.7 ms of a 60-frame second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "local/match_build.h"
#include "local/match_frame.h"
#include "platform/raster.h"
#include "ui/key_bindings.h"

namespace quill {
namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// range(0): 1 = a local human in seat 0 (its fog drawn), 0 = eight computer seats watched.
// Each iteration is one displayed frame of 1/60 s, so the match advances as it would on screen.
void BM_LocalStressMatchFrame(benchmark::State& st) {
    const bool human = st.range(0) == 1;
    std::vector<PlayerSlotType> slots(8, PlayerSlotType::SimpleAi{});
    if (human) slots[0] = PlayerSlotType::Human{};
    InGameState s = build_quick_start_match(slots, ScenarioPreset::StressTest, 42);
    const KeyBindings bindings = KeyBindings::defaults();
    std::optional<SessionBankrolls> bankrolls;
    Ui ui;
    ui.frame_time = 1.0f / 60.0f;
    Framebuffer fb;
    resize_framebuffer(fb, 1200, 800);

    std::vector<double> frame_ms;
    double logic_ms = 0.0;
    double raster_ms = 0.0;
    double tick_ms = 0.0;
    double movement_ms = 0.0;
    double separation_ms = 0.0;
    double combat_ms = 0.0;
    double decide_ms = 0.0;  // frames whose tick began with the computer seats' step, less that tick
    uint32_t ticks = 0;
    uint32_t decide_frames = 0;
    for (auto _ : st) {
        const uint32_t before = s.game.tick_count;
        const bool step_due = before % 3 == 0;
        const Clock::time_point t0 = Clock::now();
        reset_draw_list(ui.dl);
        run_match_frame(s, bindings, bankrolls, ui, monotonic_now_ns);
        const double logic = ms_since(t0);
        const Clock::time_point t1 = Clock::now();
        rasterize(fb, ui.dl, ui.text.pages, 1.0f);
        benchmark::DoNotOptimize(fb.pixels.data());
        raster_ms += ms_since(t1);
        logic_ms += logic;
        frame_ms.push_back(ms_since(t0));
        if (s.game.tick_count == before + 1 && s.last_snapshot) {
            const TickSnapshot& snap = *s.last_snapshot;
            ticks += 1;
            tick_ms += duration_ms(snap.total_time);
            movement_ms += duration_ms(snap.movement_time);
            separation_ms += duration_ms(snap.separation_time);
            combat_ms += duration_ms(snap.combat_time) + duration_ms(snap.projectiles_time);
            if (step_due) {
                decide_ms += logic - duration_ms(snap.total_time);
                decide_frames += 1;
            }
        }
    }
    const double n = static_cast<double>(frame_ms.size());
    std::vector<double> sorted = frame_ms;
    std::sort(sorted.begin(), sorted.end());
    st.counters["frame_ms_mean"] = (logic_ms + raster_ms) / n;
    st.counters["frame_ms_p99"] = sorted[static_cast<size_t>(0.99 * (n - 1))];
    st.counters["frame_ms_max"] = sorted.back();
    st.counters["logic_ms_mean"] = logic_ms / n;  // keys, stepping, computer seats, fog, draw list
    st.counters["raster_ms_mean"] = raster_ms / n;
    st.counters["tick_ms_mean"] = ticks > 0 ? tick_ms / ticks : 0.0;  // the simulation alone
    st.counters["frames_over_16ms"] = static_cast<double>(std::count_if(frame_ms.begin(), frame_ms.end(),
                                                                        [](double ms) { return ms > 1000.0 / 60.0; })) / n;
    st.counters["ticks"] = ticks;
    const double per_tick = ticks > 0 ? 1.0 / ticks : 0.0;
    st.counters["movement_ms"] = movement_ms * per_tick;
    st.counters["separation_ms"] = separation_ms * per_tick;
    st.counters["combat_ms"] = combat_ms * per_tick;  // combat and projectiles
    // Everything but the tick in a frame that scheduled the computer seats: their decisions,
    // plus the frame's fog and drawing.
    st.counters["decide_frame_ms"] = decide_frames > 0 ? decide_ms / decide_frames : 0.0;
}
BENCHMARK(BM_LocalStressMatchFrame)->ArgName("human")->Arg(1)->Arg(0)->Iterations(2400)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quill
