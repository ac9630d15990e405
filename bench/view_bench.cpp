// Snapshot decoding and applying at full scale, and client message encoding.
#include <benchmark/benchmark.h>

#include "blank_map.h"
#include "io/net.h"
#include "view/remote_view.h"

namespace quill {
namespace {

// 8 seats x 1,500 units, a few buildings, projectiles and a full fog grid.
std::vector<uint8_t> full_snapshot_bytes() {
    // The message holds 8 seats × (1,500 units + 8 buildings) plus 300 projectiles, which is
    // 12,364 entities in total. Units are spread along x by index and along y by seat.
    GameStateMessage m;
    m.tick = 1000;
    uint32_t id = 1;
    for (uint8_t seat = 0; seat < 8; ++seat) {
        for (int i = 0; i < 1500; ++i)
            m.entities.push_back(EntityState{id++, seat, EntityKind::UnitSquare, float(i), float(seat * 100), 100, 100, 0.5f, false, {}, 0});
        for (int b = 0; b < 8; ++b)
            m.entities.push_back(EntityState{id++, seat, EntityKind::BuildingSquarracks, 10.0f, 10.0f, 1500, 1500, 3.0f, true, {1, 0, 0, 0, 0, 0}, 0});
    }
    for (int p = 0; p < 300; ++p)
        m.entities.push_back(EntityState{id++, 0, EntityKind::Projectile, 5.0f, 5.0f, 0, 0, 0.0f, false, {10, 5, 9, 0, 0, 0}, 0});
    m.all_resources.assign(8, 500);
    // The fog grid uses one bit per cell of a 125×125 grid, rounded up to whole bytes: (15,625 +
    // 7) / 8 = 1,954 bytes, each set to the same value.
    m.fow_grid.assign((125 * 125 + 7) / 8, 0xAA);
    m.player_buffs.assign(8, PlayerBuffsState{});
    return encode_game_state_message(m);
}

void BM_DecodeAndApplyFullSnapshot(benchmark::State& state) {
    const std::vector<uint8_t> bytes = full_snapshot_bytes();
    RemoteGameView view(blank_bench_map(), 8);
    view.apply(std::get<GameStateMessage>(decode_game_state_message(bytes)));  // steady state: all known
    for (auto _ : state) {
        // Decoding sits inside the timed loop, so each iteration pays for both decoding and
        // applying the same byte buffer, with the decoded message moved into apply.
        auto decoded = decode_game_state_message(bytes);
        view.apply(std::move(std::get<GameStateMessage>(decoded)));
        benchmark::DoNotOptimize(view.units().data());
    }
    // The items rate counts only the 12,000 units per iteration; buildings and projectiles are
    // left out of it.
    state.SetItemsProcessed(state.iterations() * 12000);
}
BENCHMARK(BM_DecodeAndApplyFullSnapshot)->Unit(benchmark::kMicrosecond);

void BM_EncodeClientMessage(benchmark::State& state) {
    // This is one move order to (100, 200) for 200 copies of id 7, with the flag set. Only the
    // encoding is timed.
    const ClientMessage msg = cmsg::MoveUnits{std::vector<uint32_t>(200, 7), 100.0f, 200.0f, true};
    for (auto _ : state) benchmark::DoNotOptimize(encode_client_message(msg));
}
BENCHMARK(BM_EncodeClientMessage);

}  // namespace
}  // namespace quill
