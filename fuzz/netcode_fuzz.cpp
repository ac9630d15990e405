// Drives the netcode client with a stream of datagrams from the server's address: raw bytes, or
// bodies the harness seals with the session key so the state machine sees well-formed packets
// of any type, sequence and body. Nothing may crash, and payloads stay within 1,400 bytes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "transport/netcode_client.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quill::ConnectToken token;
    token.protocol_id = 0x1122334455667788ull;
    token.create_timestamp = 0;
    token.expire_timestamp = 30;
    token.timeout_seconds = 5;
    token.servers = {{{127, 0, 0, 1}, 40000}, {{127, 0, 0, 1}, 40001}};
    for (size_t i = 0; i < 32; ++i) token.server_to_client_key[i] = static_cast<uint8_t>(0x40 + i);
    quill::NetcodeClient client(quill::ConnectToken(token), 0.0);
    quill::Datagrams out;
    double now = 0.0;
    size_t at = 0;
    std::vector<uint8_t> datagram;
    // Each record: flags (bit 0 sealed, bits 1-3 type, bit 4 from a stranger), sequence byte,
    // length (u16), bytes.
    while (at + 4 <= size) {
        const uint8_t flags = data[at];
        const uint64_t seq = data[at + 1];
        const size_t length = std::min<size_t>(data[at + 2] | data[at + 3] << 8, size - at - 4);
        const std::span<const uint8_t> bytes(data + at + 4, length);
        at += 4 + length;
        datagram.clear();
        if (flags & 1) {
            const auto type = static_cast<quill::NetcodePacketType>((flags >> 1) & 7);
            quill::seal_packet(type, seq, bytes, token.server_to_client_key, token.protocol_id, datagram);
        } else {
            datagram.assign(bytes.begin(), bytes.end());
        }
        const quill::Ipv4Address from = (flags & 16) ? quill::Ipv4Address{{127, 0, 0, 1}, 9} : client.server();
        const auto payload = client.receive(from, datagram, now);
        if (payload && (payload->empty() || payload->size() > quill::MAX_PAYLOAD_RECEIVE_BYTES)) __builtin_trap();
        now += 0.05;
        client.update(now, out);
        out.clear();
    }
    return 0;
}
