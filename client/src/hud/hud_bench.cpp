// One frame of the heads-up display with a huge selection (the icon grid stops at 60 icons, the
// summary still walks every unit), and one with a seat whose items list a server made huge.
#include <benchmark/benchmark.h>

#include "hud/bottom_panel.h"
#include "hud/top_bar.h"
#include "sim/state_test_fixture.h"
#include "view/local_view.h"
#include "view/remote_view.h"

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

// Seat 0's items as a server may send them: two million that concern nothing the Hematite panel
// lists, then one that it lists.
std::vector<std::string> huge_item_list() {
    std::vector<std::string> items(2'000'000, "Boots (Common)");
    items.push_back("+30% resource income rate (Rare)");
    return items;
}

// One frame of the bottom panel with seat 0's refinery selected. Through a local match's view the
// seat's list is walked until its lines are found (as every view did before); through the
// mirror of a server's match the lines were found once, as the buffs arrived.
void hematite_panel_frames(benchmark::State& state, const GameView& view) {
    PlayerController pc;
    pc.local_humans[0] = true;
    pc.selected_building = 1;
    const KeyBindings kb = KeyBindings::defaults();
    const std::vector<std::string> names(2, "AI");
    Ui ui;
    for (auto _ : state) {
        reset_draw_list(ui.dl);
        draw_bottom_hud(ui, view, pc, kb, view.vis_for_player(0), std::nullopt, names);
        benchmark::DoNotOptimize(ui.dl.shapes.data());
    }
    state.counters["items"] = static_cast<double>(view.player_buffs(0).collected_items.size());
    state.counters["texts"] = static_cast<double>(ui.dl.texts.size());
}

void BM_HematitePanelHugeItemList_WalkingView(benchmark::State& state) {
    GameState s = test::empty_state(2);
    s.buildings.push_back(test::building(1, BuildingKind::Hematite, 0, {100, 100}));
    s.player_buffs[0].collected_items = huge_item_list();
    hematite_panel_frames(state, LocalGameView(s));
}
BENCHMARK(BM_HematitePanelHugeItemList_WalkingView)->Unit(benchmark::kMicrosecond);

void BM_HematitePanelHugeItemList_MirrorView(benchmark::State& state) {
    GameMap map;
    map.cols = 125;
    map.rows = 125;
    map.width = 2500.0f;
    map.height = 2500.0f;
    RemoteGameView view(std::move(map), 2);
    GameStateMessage m;
    m.tick = 1;
    m.entities.push_back(EntityState{1, 0, EntityKind::BuildingHematite, 100.0f, 100.0f, 1500, 1500, 0.0f, false, {}, 0});
    m.player_buffs.resize(2);
    m.player_buffs[0].collected_items = huge_item_list();
    view.apply(std::move(m));
    hematite_panel_frames(state, view);
}
BENCHMARK(BM_HematitePanelHugeItemList_MirrorView)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quill
