// Feeds a sequence of packets to the framing's receive path (length-prefixed records), with a
// send pass and a drain of every channel after each: any sequence ends the connection with an
// error or is handled, and what the channels hold stays within their limits. Acks with ranges
// up to 2^62 wide must not slow it down: only records that exist are visited.
#include <cstddef>
#include <cstdint>
#include <span>

#include "transport/framing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto channels = quill::match_channels();
    quill::Framing f(channels);
    // Something of ours in flight, so acks have records to find.
    const std::vector<uint8_t> order(3000, 7);
    (void)f.send_message(1, order);
    (void)f.send_message(1, std::span<const uint8_t>(order).first(10));
    quill::PacketBatch batch;
    double now = 0.0;
    size_t at = 0;
    while (at + 2 <= size) {
        const size_t length = std::min<size_t>(data[at] | data[at + 1] << 8, size - at - 2);
        const std::span<const uint8_t> packet(data + at + 2, length);
        at += 2 + length;
        (void)f.process_packet(packet, now);
        now += 0.03;
        f.update(now);
        batch.clear();
        f.build_send_pass(now, batch);
        for (const auto& c : channels) {
            if (f.held_receive_bytes(c.id) > c.memory_limit_bytes) __builtin_trap();
            if (at % 3 == 0)
                while (f.receive_message(c.id)) {
                }
        }
    }
    return 0;
}
