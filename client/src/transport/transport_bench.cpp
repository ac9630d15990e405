// Transport speed and memory: framing plus decryption per packet, what the channels hold under
// hostile or silent peers, and whether the socket buffer holds a whole snapshot burst.
#include <benchmark/benchmark.h>

#include <sodium.h>

#include "transport/bench_server.h"
#include "transport/framing.h"
#include "transport/netcode_client.h"
#include "transport/udp_socket.h"

namespace quill {
namespace {

// Ten 450 KB snapshots as unreliable slices (the bulk of a match's traffic), each packet sealed.
std::vector<std::vector<uint8_t>> snapshot_datagrams() {
    std::vector<std::vector<uint8_t>> out;
    const std::vector<uint8_t> snapshot(375 * SLICE_BYTES, 0x5a);
    uint64_t seq = 1;
    for (uint64_t snap = 0; snap < 10; ++snap) append_sealed_slices(snapshot, snap, seq, out);
    return out;
}

void BM_FramingPlusDecryption(benchmark::State& state) {
    if (sodium_init() < 0) state.SkipWithError("libsodium");
    const auto datagrams = snapshot_datagrams();
    std::vector<uint8_t> buffer(MAX_PACKET_BYTES);
    size_t delivered = 0;
    for (auto _ : state) {
        state.PauseTiming();
        NetcodeClient client = bench_connected_client();
        Framing framing(match_channels());
        state.ResumeTiming();
        for (const auto& d : datagrams) {
            std::copy(d.begin(), d.end(), buffer.begin());
            const auto payload = client.receive(BENCH_SERVER, std::span<uint8_t>(buffer).first(d.size()), 0.0);
            if (payload) (void)framing.process_packet(*payload, 0.0);
        }
        while (auto m = framing.receive_message(0)) delivered += 1;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * datagrams.size()));
    state.counters["snapshots"] = benchmark::Counter(static_cast<double>(delivered), benchmark::Counter::kAvgIterations);
    state.counters["packets_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * datagrams.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FramingPlusDecryption)->Unit(benchmark::kMillisecond);

// A hostile server opens slice sets ahead of a missing id until the channel refuses: what the
// client holds never passes the 512 KiB limit of channel 2.
void BM_MemoryUnderHostileSlices(benchmark::State& state) {
    size_t peak = 0;
    for (auto _ : state) {
        Framing f(match_channels());
        const std::vector<uint8_t> slice(SLICE_BYTES, 1);
        for (uint64_t id = 1; id < 100000 && !f.ended(); ++id) {
            std::vector<uint8_t> p;
            write_slice_packet(p, true, id, 2, {id, 0, 5, slice});
            (void)f.process_packet(p, 0.0);
            peak = std::max(peak, f.held_receive_bytes(2));
        }
    }
    state.counters["peak_held_bytes"] = static_cast<double>(peak);
    state.counters["limit_bytes"] = 512.0 * 1024;
}
BENCHMARK(BM_MemoryUnderHostileSlices)->Unit(benchmark::kMillisecond);

// A peer that never acknowledges while orders keep coming for a simulated minute: sent-packet
// records stay bounded, the channel refuses past 1 MiB.
void BM_MemoryUnderASilentPeer(benchmark::State& state) {
    size_t records = 0, held = 0;
    for (auto _ : state) {
        Framing f(match_channels());
        PacketBatch b;
        const std::vector<uint8_t> order(40, 3);
        for (int frame = 0; frame < 60 * 60 && !f.ended(); ++frame) {
            (void)f.send_message(1, order);
            b.clear();
            f.build_send_pass(frame / 60.0, b);
            records = std::max(records, f.sent_record_count());
            held = std::max(held, f.held_send_bytes(1));
        }
    }
    state.counters["peak_sent_records"] = static_cast<double>(records);
    state.counters["peak_held_bytes"] = static_cast<double>(held);
}
BENCHMARK(BM_MemoryUnderASilentPeer)->Unit(benchmark::kMillisecond)->Iterations(1);

// 380 datagrams of 1,250 bytes (a 450 KB snapshot) sent back to back before the client reads:
// all must be waiting when it does.
void BM_SocketHoldsASnapshotBurst(benchmark::State& state) {
    auto receiver = UdpSocket::bind({{127, 0, 0, 1}, 0});
    auto sender = UdpSocket::bind({{127, 0, 0, 1}, 0});
    if (!receiver.ok() || !sender.ok()) {
        state.SkipWithError("bind");
        return;
    }
    const Ipv4Address to = receiver->local_address();
    const std::vector<uint8_t> datagram(1250, 7);
    std::vector<uint8_t> buffer(2048);
    constexpr int BURST = 380;
    int received = 0;
    for (auto _ : state) {
        for (int i = 0; i < BURST; ++i) (void)sender->send_to(to, datagram);
        received = 0;
        size_t length = 0;
        Ipv4Address from;
        while (receiver->receive(buffer, length, from) == UdpSocket::Read::Datagram) received += 1;
    }
    state.counters["received_of_380"] = received;
    state.counters["rcvbuf_bytes"] = receiver->receive_buffer_bytes();
}
BENCHMARK(BM_SocketHoldsASnapshotBurst)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quill
