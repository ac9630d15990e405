// One Stress Test frame of the world view (8 seats x 1,500 units), drawn and rasterised at 1,200 x 800.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/raster.h"
#include "bench_allocations.h"
#include "render/world_scene.h"
#include "sim/match_script.h"
#include "view/local_view.h"

namespace quill {
namespace {

// Phases of the match drawn: just after the order to march (all 12,000 units alive, moving)
// and well into the battle (fights, hurt units, projectiles, events).
constexpr uint32_t PHASE_TICKS[] = {2, 500};
constexpr int64_t WHOLE_MAP_ZOOM_MILLI = 243;  // 608 / 2500: the map fills the 608-px view band

// Every seat's army marching on the centre by attack-move from tick 0.
struct StressMatch {
    GameState state;
    FogMemory memory;
    PlayerController pc;
    SeatMap seats;
    std::vector<std::string> names;
};

std::unique_ptr<StressMatch> make_stress_match(uint32_t ticks) {
    auto m = std::make_unique<StressMatch>(StressMatch{new_preset_match(42, 8, ScenarioPreset::StressTest), {}, {}, {}, {}});
    GameState& s = m->state;
    std::vector<PlayerCommand> orders;
    for (PlayerId seat = 0; seat < 8; ++seat) {
        Command::AttackMoveGroup order;
        order.target = Position{1250.0f, 1250.0f};
        for (const Unit& u : s.units)
            if (u.owner == seat) order.unit_ids.push_back(u.id);
        orders.push_back(PlayerCommand{seat, std::move(order)});
        m->names.push_back("P" + std::to_string(seat + 1));
    }
    s.submit_commands(std::move(orders));
    for (uint32_t t = 0; t < ticks; ++t) s.tick();
    for (const Unit& u : s.units)
        if (u.owner == 0) m->pc.selected_units.insert(u.id);
    return m;
}

// Built once per phase: ticking 12,000 units takes seconds.
StressMatch& stress_match(size_t phase) {
    static std::array<std::unique_ptr<StressMatch>, 2> matches;
    if (!matches[phase]) matches[phase] = make_stress_match(PHASE_TICKS[phase]);
    return *matches[phase];
}

// range(0): zoom in thousandths; range(1): 1 = the viewer's own fog, 0 = the whole map visible
// (a viewer without a local human, and the most entities to draw); range(2): the phase.
// Zoomed in, the camera sits where the units are: on seat 0's base at the start, on the
// centre in the battle.
void BM_StressWorldFrame(benchmark::State& st) {
    const auto phase = static_cast<size_t>(st.range(2));
    StressMatch& m = stress_match(phase);
    GameState& s = m.state;
    const bool fog = st.range(1) == 1;
    if (fog) {
        s.recompute_fow(0);
    } else {
        s.fow_full_visibility(0);
    }
    const LocalGameView view(s);
    update_fog_memory(m.memory, view, view.vis_for_player(0), 0);
    const float zoom = static_cast<float>(st.range(0)) / 1000.0f;
    const Position centre = zoom > 0.5f && phase == 0 ? s.map.bases[0] : Position{1250.0f, 1250.0f};
    const Camera cam{centre.x, centre.y, zoom, 160.0f};
    const WorldScene scene{view, cam, m.pc, view.vis_for_player(0), 0, m.seats, m.memory, m.names, 0.5f};
    Ui ui;
    Framebuffer fb;
    resize_framebuffer(fb, 1200, 800);
    auto frame = [&] {
        clear_background(ui, Color{10.0f / 255.0f, 10.0f / 255.0f, 15.0f / 255.0f, 1.0f});
        draw_world_below_markers(ui, scene);
        draw_world_shots_and_markers(ui, scene);
    };
    frame();  // warm-up: buffers grow and glyphs are cached once
    rasterize(fb, ui.dl, ui.text.pages, 1.0f);

    uint64_t allocations = 0;
    double record_s = 0.0;
    for (auto _ : st) {
        const uint64_t before = allocations_so_far();
        const auto t0 = std::chrono::steady_clock::now();
        frame();
        const auto t1 = std::chrono::steady_clock::now();
        allocations += allocations_so_far() - before;
        record_s += std::chrono::duration<double>(t1 - t0).count();
        rasterize(fb, ui.dl, ui.text.pages, 1.0f);
        benchmark::DoNotOptimize(fb.pixels.data());
    }
    const double frames = static_cast<double>(st.iterations());
    st.counters["record_ms"] = record_s * 1e3 / frames;
    st.counters["allocs_per_frame"] = static_cast<double>(allocations) / frames;
    st.counters["shapes"] = static_cast<double>(ui.dl.shapes.size());
    st.counters["units"] = static_cast<double>(s.units.size());
}
BENCHMARK(BM_StressWorldFrame)
    ->ArgNames({"zoom_milli", "fog", "phase"})
    ->Args({WHOLE_MAP_ZOOM_MILLI, 0, 0})
    ->Args({WHOLE_MAP_ZOOM_MILLI, 1, 0})
    ->Args({WHOLE_MAP_ZOOM_MILLI, 0, 1})
    ->Args({50, 0, 0})
    ->Args({1000, 0, 0})
    ->Args({1000, 1, 0})
    ->Args({1000, 0, 1})
    ->Args({1000, 1, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quill
