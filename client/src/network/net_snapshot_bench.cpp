// Snapshot speed and memory in a Stress Test sized network match: a 12,000-unit snapshot from its
// encrypted datagrams to the applied mirror and the pushed buffer, the per-frame interpolation,
// and what eight buffered snapshots hold.
#include <benchmark/benchmark.h>

#include <sodium.h>

#include <algorithm>

#include "blank_map.h"
#include "network/snapshot_intake.h"
#include "transport/bench_server.h"
#include "transport/framing.h"
#include "transport/netcode_client.h"
#include "view/colliding_ids_test_support.h"

namespace quill {
namespace {

constexpr uint32_t UNITS = 12000;
constexpr size_t SNAPSHOTS_PER_CYCLE = 16;
const LineLog QUIET = [](const std::string&) {};

// A full snapshot of 12,000 moving units of eight seats, with the fog and per-seat resources.
GameStateMessage stress_snapshot(uint64_t tick, const GameMap& map) {
    GameStateMessage m;
    m.tick = tick;
    m.entities.reserve(UNITS);
    for (uint32_t i = 0; i < UNITS; ++i) {
        EntityState e;
        e.id = 1000 + i;
        e.owner = static_cast<uint8_t>(i % 8);
        e.kind = static_cast<EntityKind>(i % 4);
        e.x = 50.0f + static_cast<float>(i % 120) * 20.0f + static_cast<float>(tick);
        e.y = 50.0f + static_cast<float>(i / 120) * 20.0f;
        e.hp = 100;
        e.max_hp = 100;
        e.facing = 0.01f * static_cast<float>(tick + i);
        e.flags = static_cast<uint8_t>(i & 1);
        m.entities.push_back(e);
    }
    m.all_resources = {200, 200, 200, 200, 200, 200, 200, 200};
    m.fow_grid.assign(static_cast<size_t>((map.cols * map.rows + 7) / 8), 0xff);
    return m;
}

struct Cycle {
    std::vector<std::vector<std::vector<uint8_t>>> datagrams;  // per snapshot
    size_t message_bytes = 0;
};

Cycle make_cycle(const GameMap& map) {
    Cycle c;
    uint64_t seq = 1;
    for (uint64_t k = 0; k < SNAPSHOTS_PER_CYCLE; ++k) {
        const std::vector<uint8_t> bytes = encode_game_state_message(stress_snapshot(k + 1, map));
        c.message_bytes = bytes.size();
        c.datagrams.emplace_back();
        append_sealed_slices(bytes, k, seq, c.datagrams.back());
    }
    return c;
}

// Decryption, framing, reassembly, decoding, statistics, buffer and mirror: everything a frame does
// with one 450 KB snapshot. The mirror keeps its units between snapshots, as in a running match.
void BM_SnapshotFromDatagramsToMirror(benchmark::State& state) {
    if (sodium_init() < 0) state.SkipWithError("libsodium");
    const GameMap map = regenerate_match_map(4242, 8);
    const Cycle cycle = make_cycle(map);
    Mirror mirror{RemoteGameView(map, 8), std::nullopt};
    SnapshotBuffer buffer(8);
    SnapshotStats stats = new_snapshot_stats(0.0);
    std::optional<NetcodeClient> client;
    std::optional<Framing> framing;
    std::vector<uint8_t> datagram(MAX_PACKET_BYTES);
    size_t k = SNAPSHOTS_PER_CYCLE;
    size_t applied = 0;
    for (auto _ : state) {
        if (k == SNAPSHOTS_PER_CYCLE) {
            // A fresh connection replays the same packets; the mirror starts its ticks over.
            state.PauseTiming();
            client.emplace(bench_connected_client());
            framing.emplace(match_channels());
            mirror.last_applied_tick.reset();
            buffer = SnapshotBuffer(8);
            k = 0;
            state.ResumeTiming();
        }
        for (const std::vector<uint8_t>& d : cycle.datagrams[k]) {
            std::copy(d.begin(), d.end(), datagram.begin());
            const auto payload = client->receive(BENCH_SERVER, std::span<uint8_t>(datagram).first(d.size()), 0.0);
            if (payload) (void)framing->process_packet(*payload, 0.0);
        }
        while (std::optional<std::vector<uint8_t>> m = framing->receive_message(SNAPSHOT_CHANNEL)) {
            applied += take_snapshot(mirror, buffer, stats, *m, 0.0, QUIET) ? 1 : 0;
        }
        k += 1;
    }
    state.counters["snapshot_bytes"] = static_cast<double>(cycle.message_bytes);
    state.counters["datagrams"] = static_cast<double>(cycle.datagrams[0].size());
    state.counters["applied_per_iter"] =
        benchmark::Counter(static_cast<double>(applied), benchmark::Counter::kAvgIterations);
    state.counters["mirror_units"] = static_cast<double>(mirror.view.units().size());
}
BENCHMARK(BM_SnapshotFromDatagramsToMirror)->Unit(benchmark::kMillisecond);

// Every frame: the units interpolated between the two bracketing snapshots of eight, which
// snapshot_at(1 .. 8) makes.
template <typename SnapshotAt>
void time_apply_to_view(benchmark::State& state, Mirror& mirror, SnapshotAt snapshot_at) {
    SnapshotBuffer buffer(8);
    for (uint64_t t = 1; t <= 8; ++t) {
        GameStateMessage m = snapshot_at(t);
        buffer.push(m);
        apply_snapshot(mirror, std::move(m), QUIET);
    }
    float alpha = 0.0f;
    for (auto _ : state) {
        buffer.apply_to_view(mirror.view, alpha);
        alpha = alpha >= 1.0f ? 0.0f : alpha + 0.125f;
        benchmark::DoNotOptimize(mirror.view.units().data());
    }
}

// 12,000 units of the Stress Test.
void BM_ApplyToView(benchmark::State& state) {
    const GameMap map = regenerate_match_map(4242, 8);
    Mirror mirror{RemoteGameView(map, 8), std::nullopt};
    time_apply_to_view(state, mirror, [&](uint64_t t) { return stress_snapshot(t, map); });
    state.counters["units"] = static_cast<double>(mirror.view.units().size());
}
BENCHMARK(BM_ApplyToView)->Unit(benchmark::kMicrosecond);

// What eight kept snapshots of 12,000 units hold (the goal is under 8 MB).
void BM_SnapshotBufferMemory(benchmark::State& state) {
    const GameMap map = regenerate_match_map(4242, 8);
    size_t bytes = 0;
    for (auto _ : state) {
        SnapshotBuffer buffer(8);
        for (uint64_t t = 1; t <= 12; ++t) buffer.push(stress_snapshot(t, map));
        bytes = 0;
        for (const EntitySnapshot& s : buffer.snapshots()) bytes += s.capacity_bytes() + sizeof(EntitySnapshot);
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["held_bytes"] = static_cast<double>(bytes);
    state.counters["limit_bytes"] = 8.0 * 1000 * 1000;
}
BENCHMARK(BM_SnapshotBufferMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

// 30,000 units numbered as an honest server numbers them, or picked against the fixed
// multiplicative hashes the id tables once used: the snapshot table's 32-bit golden ratio and the
// mirror index's 64-bit one. Every pattern should cost about what sequential ids cost.
constexpr size_t PATTERN_UNITS = 30000;
constexpr const char* ID_PATTERN_NAMES[] = {"sequential", "against_0x9E3779B1", "against_0x9E3779B97F4A7C15"};

std::vector<uint32_t> pattern_ids(int64_t pattern) {
    return colliding_ids::patterns(PATTERN_UNITS).at(static_cast<size_t>(pattern)).ids;
}

GameStateMessage units_with_ids(uint64_t tick, const std::vector<uint32_t>& ids) {
    GameStateMessage m;
    m.tick = tick;
    m.entities.reserve(ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
        EntityState e;
        e.id = ids[i];
        e.owner = static_cast<uint8_t>(i % 8);
        e.kind = static_cast<EntityKind>(i % 4);
        e.x = 50.0f + static_cast<float>(i % 150) * 16.0f + static_cast<float>(tick);
        e.y = 50.0f + static_cast<float>(i / 150) * 12.0f;
        e.hp = 100;
        e.max_hp = 100;
        e.facing = 0.01f * static_cast<float>(tick + i);
        m.entities.push_back(e);
    }
    return m;
}

// One decoded snapshot into the buffer and the mirror, which keeps its units between snapshots.
void BM_SnapshotIntakeByIdPattern(benchmark::State& state) {
    const std::vector<uint32_t> ids = pattern_ids(state.range(0));
    Mirror mirror{RemoteGameView(blank_bench_map(), 8), std::nullopt};
    SnapshotBuffer buffer(8);
    std::vector<GameStateMessage> cycle;
    for (uint64_t t = 1; t <= 8; ++t) cycle.push_back(units_with_ids(t, ids));
    uint64_t tick = 0;
    for (auto _ : state) {
        GameStateMessage m = cycle[tick % cycle.size()];
        m.tick = ++tick;
        buffer.push(m);
        apply_snapshot(mirror, std::move(m), QUIET);
    }
    state.SetLabel(ID_PATTERN_NAMES[state.range(0)]);
    state.counters["mirror_units"] = static_cast<double>(mirror.view.units().size());
}
BENCHMARK(BM_SnapshotIntakeByIdPattern)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The same with each id pattern.
void BM_ApplyToViewByIdPattern(benchmark::State& state) {
    const std::vector<uint32_t> ids = pattern_ids(state.range(0));
    Mirror mirror{RemoteGameView(blank_bench_map(), 8), std::nullopt};
    time_apply_to_view(state, mirror, [&](uint64_t t) { return units_with_ids(t, ids); });
    state.SetLabel(ID_PATTERN_NAMES[state.range(0)]);
    state.counters["units"] = static_cast<double>(mirror.view.units().size());
}
BENCHMARK(BM_ApplyToViewByIdPattern)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quill
