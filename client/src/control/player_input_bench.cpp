// Input frames in a Stress Test sized match: 8 seats x 1,500 units, the player's 1,500 selected.
#include <benchmark/benchmark.h>

#include "control/input_test_support.h"

namespace quill {
namespace {

using testing_input::InputRig;

InputRig stress_rig() {
    InputRig r;
    r.state.num_players = 8;
    r.see_everything();
    uint32_t id = 1;
    for (PlayerId seat = 0; seat < 8; ++seat) {
        for (int i = 0; i < 1500; ++i) {
            const Position p{static_cast<float>((i * 37 + seat * 301) % 2500), static_cast<float>((i * 53 + seat * 97) % 2500)};
            r.add_unit(id++, static_cast<UnitType>(i % 4), seat, p);
        }
        r.add_building(id++, BuildingKind::Squarracks, seat, {300.0f * seat + 100, 300.0f * seat + 100});
    }
    for (const Unit& u : r.state.units)
        if (u.owner == 0) r.pc.selected_units.insert(u.id);
    r.pc.manual_selection = true;
    r.cam = Camera{1250, 1250, 0.3f, 160};
    return r;
}

// Nothing pressed: the hover test over every unit, building and star.
void BM_IdleFrameWithSelection(benchmark::State& st) {
    InputRig r = stress_rig();
    r.frame(1.0, 600, 300);
    for (auto _ : st) r.run();
}
BENCHMARK(BM_IdleFrameWithSelection);

// A right click on empty ground: one MoveGroup of 1,500 ids.
void BM_RightClickMoveGroup(benchmark::State& st) {
    InputRig r = stress_rig();
    r.frame(1.0, 600, 300);
    press_button(r.ui.input, MouseButton::Right);
    for (auto _ : st) {
        r.run();
        r.pc.pending.clear();
    }
}
BENCHMARK(BM_RightClickMoveGroup);

// A box over the whole view at the lowest zoom: every own unit converted and inserted.
void BM_BoxOverTheWholeMap(benchmark::State& st) {
    InputRig r = stress_rig();
    r.cam.zoom = 0.05f;
    for (auto _ : st) {
        r.pc.drag_start = std::pair{0.0f, 33.0f};
        r.frame(1.0, 1200, 639);
        release_button(r.ui.input, MouseButton::Left);
        r.run();
    }
}
BENCHMARK(BM_BoxOverTheWholeMap);

// The per-frame selection upkeep with 1,500 selected among 12,000.
void BM_UpdateSelectionView(benchmark::State& st) {
    InputRig r = stress_rig();
    for (auto _ : st) update_selection_view(r.pc, LocalGameView(r.state));
}
BENCHMARK(BM_UpdateSelectionView);

}  // namespace
}  // namespace quill
