// The server side the client benchmarks play by hand: a fixed connect token, packets sealed with
// its key, and a client taken through the handshake.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "transport/connect_token.h"
#include "transport/framing.h"
#include "transport/framing_packet.h"
#include "transport/netcode_client.h"
#include "transport/netcode_packet.h"

namespace quill {

inline const Ipv4Address BENCH_SERVER{{127, 0, 0, 1}, 40000};

inline ConnectToken bench_token() {
    ConnectToken t;
    t.protocol_id = 0x1122334455667788ull;
    t.expire_timestamp = 30;
    t.timeout_seconds = 5;
    t.servers = {BENCH_SERVER};
    for (size_t i = 0; i < 32; ++i) t.server_to_client_key[i] = static_cast<uint8_t>(0x40 + i);
    return t;
}

// A packet from the bench server, sealed with the token's server-to-client key.
inline std::vector<uint8_t> bench_sealed(NetcodePacketType type, uint64_t seq, std::span<const uint8_t> body) {
    std::vector<uint8_t> out;
    const ConnectToken t = bench_token();
    seal_packet(type, seq, body, t.server_to_client_key, t.protocol_id, out);
    return out;
}

// One message as the server sends a snapshot: unreliable slices of SLICE_BYTES on the snapshot
// channel, each sealed with the next sequence number.
inline void append_sealed_slices(std::span<const uint8_t> message, uint64_t message_id, uint64_t& seq,
                                 std::vector<std::vector<uint8_t>>& out) {
    const uint64_t count = (message.size() + SLICE_BYTES - 1) / SLICE_BYTES;
    for (uint64_t i = 0; i < count; ++i) {
        const size_t from = static_cast<size_t>(i) * SLICE_BYTES;
        const size_t len = std::min(SLICE_BYTES, message.size() - from);
        std::vector<uint8_t> framing;
        write_slice_packet(framing, false, seq, SNAPSHOT_CHANNEL, {message_id, i, count, message.subspan(from, len)});
        out.push_back(bench_sealed(NetcodePacketType::Payload, seq, framing));
        seq += 1;
    }
}

// Through the handshake on hand-made server packets.
inline NetcodeClient bench_connected_client() {
    NetcodeClient c(bench_token(), 0.0);
    Datagrams out;
    c.update(0.0, out);
    auto challenge = bench_sealed(NetcodePacketType::Challenge, 1ull << 63, std::vector<uint8_t>(CHALLENGE_BODY_BYTES));
    (void)c.receive(BENCH_SERVER, challenge, 0.0);
    auto keep_alive = bench_sealed(NetcodePacketType::KeepAlive, 0, std::vector<uint8_t>(KEEP_ALIVE_BODY_BYTES));
    (void)c.receive(BENCH_SERVER, keep_alive, 0.0);
    return c;
}

}  // namespace quill
