// A spectator frame at full scale: decode, convert and apply, in array form and in map form; and
// the worst messages a hostile feed can send at the 64 MiB message cap.
#include <benchmark/benchmark.h>

#include <string>
#include <variant>

#include "blank_map.h"
#include "io/msgpack_test_writer.h"
#include "io/spectator_frame.h"
#include "io/spectator_snapshot.h"
#include "view/remote_view.h"

namespace quill {
namespace {

// The blank map with the frame's 24 resource nodes.
GameMap bench_map() {
    GameMap m = blank_bench_map();
    for (int i = 0; i < 24; ++i) m.resource_nodes.push_back(ResourceNode{{float(i) * 100.0f, 50.0f}, 1.0f, std::nullopt});
    return m;
}

// 8 seats x 1,450 units and 12 buildings, 304 projectiles (12,000 entities), 40 stars, 24 nodes,
// 60 items, 30 events, full buffs, betting and metadata.
SpectatorFrame big_frame() {
    SpectatorFrame f;
    f.tick = 50000;
    f.map_seed = 77;
    f.num_players = 8;
    uint32_t id = 1;
    for (uint8_t seat = 0; seat < 8; ++seat) {
        for (int i = 0; i < 1450; ++i)
            f.entities.push_back({id++, seat, EntityKind::UnitCircle, float(i) + 0.5f, float(seat) * 300.0f + 0.25f, 90, 100, 1.25f, false, {}, UNIT_FLAG_ATTACKING});
        for (int b = 0; b < 12; ++b)
            f.entities.push_back({id++, seat, EntityKind::BuildingSquarracks, 40.0f * float(b), 10.0f, 1500, 1500, 3.0f, true, {1, 2, 0, 0, 1, 0}, 0});
        f.resources.push_back({500 + seat});
        PlayerBuffsState b;
        b.damage_mult = {1.0f, 1.25f, 1.0f};
        b.collected_items = {"Sharp Edges", "Boots", "Lens"};
        f.player_buffs.push_back(b);
        f.player_meta.push_back(PlayerMeta{seat, seat, "Player " + std::to_string(seat), PlayerType::Bot});
        f.player_bankrolls.push_back(10000);
    }
    for (int p = 0; p < 304; ++p)
        f.entities.push_back({id++, 1, EntityKind::Projectile, 5.0f, 6.0f, velocity_bits(1.5f), velocity_bits(-0.5f), 0.0f, false, {10, 5, 9, 0, 0, 0}, 0});
    for (int s = 0; s < 40; ++s) f.stars.push_back({id++, float(s) * 50.0f, 700.0f, 400, 500, uint8_t(s % 3), 0.5f, 0, 0});
    for (int n = 0; n < 24; ++n) f.resource_nodes.push_back({float(n) * 100.0f, 50.0f, 1.0f, uint8_t(n % 8)});
    for (int d = 0; d < 60; ++d) f.dropped_items.push_back({id++, float(d), 900.0f, uint8_t(d % 15), 1, 1.25f, 3, uint8_t(d % 4)});
    for (int e = 0; e < 30; ++e) f.events.push_back({"kill", "Player 3 lost a unit", 10.0f, 20.0f, 3, 49990});
    f.phase = 2;
    f.betting = SpectatorBettingState{1, 2000, 100, 3, std::vector<SpectatorBettingPlayer>(8, {900, 100, 1})};
    return f;
}

void decode_convert_apply(benchmark::State& state, msgpack_test::Form form) {
    const std::vector<uint8_t> bytes = msgpack_test::encode_frame(big_frame(), form);
    RemoteGameView view(bench_map(), 8);
    view.apply(frame_to_gsm(std::get<SpectatorFrame>(decode_spectator_frame(bytes))));  // steady state: ids known
    for (auto _ : state) {
        auto decoded = decode_spectator_frame(bytes);
        view.apply(frame_to_gsm(std::move(std::get<SpectatorFrame>(decoded))));
        benchmark::DoNotOptimize(view.units().data());
    }
    state.counters["bytes"] = double(bytes.size());
    state.SetItemsProcessed(state.iterations() * 12000);
}

// Aim: under 2 ms.
void BM_SpectatorFrameArrayForm(benchmark::State& state) { decode_convert_apply(state, msgpack_test::Form::Array); }
BENCHMARK(BM_SpectatorFrameArrayForm)->Unit(benchmark::kMicrosecond);

// Aim: under 5 ms.
void BM_SpectatorFrameMapFormNames(benchmark::State& state) { decode_convert_apply(state, msgpack_test::Form::MapNames); }
BENCHMARK(BM_SpectatorFrameMapFormNames)->Unit(benchmark::kMicrosecond);

// The decoder alone: how much of the frame's time is MessagePack.
void decode_only(benchmark::State& state, msgpack_test::Form form) {
    const std::vector<uint8_t> bytes = msgpack_test::encode_frame(big_frame(), form);
    for (auto _ : state) benchmark::DoNotOptimize(decode_spectator_frame(bytes));
}
void BM_SpectatorDecodeOnlyArrayForm(benchmark::State& state) { decode_only(state, msgpack_test::Form::Array); }
BENCHMARK(BM_SpectatorDecodeOnlyArrayForm)->Unit(benchmark::kMicrosecond);
void BM_SpectatorDecodeOnlyMapForm(benchmark::State& state) { decode_only(state, msgpack_test::Form::MapNames); }
BENCHMARK(BM_SpectatorDecodeOnlyMapForm)->Unit(benchmark::kMicrosecond);

// Elements of the smallest kind that fill the feed's 64 MiB message cap.
constexpr size_t FEED_CAP_BYTES = size_t{64} << 20;
constexpr size_t fill_cap(size_t element_bytes) { return (FEED_CAP_BYTES - 64) / element_bytes; }

// Decodes a message that must be refused, as often as the benchmark asks.
void time_refused_frame(benchmark::State& state, const std::vector<uint8_t>& bytes) {
    for (auto _ : state) {
        auto decoded = decode_spectator_frame(bytes);
        if (!std::holds_alternative<DecodeError>(decoded)) state.SkipWithError("accepted");
        benchmark::DoNotOptimize(decoded);
    }
}

// 64 MiB of nil metadata entries, which would decode to 3.6 GB: refused at the list's header.
// Aim: under a millisecond.
void BM_SpectatorDecodeNilMetadata64MiB(benchmark::State& state) {
    time_refused_frame(state, msgpack_test::nil_metadata_frame(fill_cap(1)));
}
BENCHMARK(BM_SpectatorDecodeNilMetadata64MiB)->Unit(benchmark::kMicrosecond);

// 64 MiB of empty item names (2 GB as texts): refused before the list is reserved.
void BM_SpectatorDecodeEmptyItems64MiB(benchmark::State& state) {
    time_refused_frame(state, msgpack_test::empty_items_frame(fill_cap(1)));
}
BENCHMARK(BM_SpectatorDecodeEmptyItems64MiB)->Unit(benchmark::kMicrosecond);

// The most one accepted message costs: 64 MiB of units in their smallest encoding, 3.7 million
// of them (a real match has some 12,000): what the window thread may spend on one message.
void BM_SpectatorDecodeLargestAccepted64MiB(benchmark::State& state) {
    const std::vector<uint8_t> bytes = msgpack_test::smallest_units_frame(fill_cap(18));
    size_t units = 0;
    for (auto _ : state) {
        auto decoded = decode_spectator_frame(bytes);
        const auto* frame = std::get_if<SpectatorFrame>(&decoded);
        if (frame == nullptr) {
            state.SkipWithError("refused");
            break;
        }
        units = frame->entities.size();
    }
    state.counters["decoded_MiB"] = double(units * sizeof(EntityState)) / double(1 << 20);
    state.counters["budget_MiB"] = double(spectator_decode_budget(bytes.size())) / double(1 << 20);
}
BENCHMARK(BM_SpectatorDecodeLargestAccepted64MiB)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quill
