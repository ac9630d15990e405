// One frame of the heads-up display with a huge selection: the icon grid stops at 60 icons,
// the summary still walks every unit.
#include <benchmark/benchmark.h>

#include "hud/bottom_panel.h"
#include "hud/top_bar.h"
#include "sim/state_test_fixture.h"
#include "view/local_view.h"

namespace quill {
namespace {

// 8 seats x 1,500 units, as in the Stress Test; seat 0's units all selected.
GameState crowded_match(PlayerController& pc) {
    GameState s = test::empty_state(8);
    for (uint32_t i = 0; i < 8 * 1500; ++i) {
        const auto owner = static_cast<PlayerId>(i % 8);
        s.units.push_back(test::unit(100 + i, static_cast<UnitType>(i % 4), owner,
                                     {static_cast<float>(i % 2500), static_cast<float>(i / 5)}));
        if (owner == 0) pc.selected_units.insert(100 + i);
    }
    for (PlayerId p = 0; p < 8; ++p) s.buildings.push_back(test::building(1 + p, BuildingKind::Squarracks, p, {100, 100}));
    return s;
}

void BM_HudFrameWithThousandsSelected(benchmark::State& state) {
    PlayerController pc;
    pc.local_humans[0] = true;
    const GameState s = crowded_match(pc);
    const KeyBindings kb = KeyBindings::defaults();
    const std::vector<std::string> names(8, "AI");
    Ui ui;
    const LocalGameView view(s);
    for (auto _ : state) {
        reset_draw_list(ui.dl);
        draw_top_bar(ui, view, false, 1, pc, std::nullopt, 1.0, TickMode::Normal);
        draw_player_stats_overlay(ui, view, std::nullopt);
        draw_bottom_hud(ui, view, pc, kb, view.vis_for_player(0), std::nullopt, names);
        benchmark::DoNotOptimize(ui.dl.shapes.data());
    }
    state.counters["selected"] = static_cast<double>(pc.selected_units.size());
    state.counters["shapes"] = static_cast<double>(ui.dl.shapes.size());
}
BENCHMARK(BM_HudFrameWithThousandsSelected)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quill
