// The transport framing's five packet layouts inside netcode payloads: writing and checked reading.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/result.h"

namespace quill {

enum class FramePacketType : uint8_t {
    SmallReliable = 0, SmallUnreliable = 1, ReliableSlice = 2, UnreliableSlice = 3, Ack = 4,
};

inline constexpr size_t SLICE_BYTES = 1200;
inline constexpr size_t PACKET_CONTENT_BYTES = 1200;
inline constexpr uint64_t MAX_SLICE_COUNT = 1'000'000;

// One message of a small packet; `id` is 0 in unreliable packets.
struct SmallMessageView {
    uint64_t id = 0;
    std::span<const uint8_t> bytes;
};

struct SliceView {
    uint64_t message_id = 0;
    uint64_t index = 0;
    uint64_t count = 0;
    std::span<const uint8_t> bytes;
};

// Half-open range [start, end) of packet sequences.
struct AckRange {
    uint64_t start = 0;
    uint64_t end = 0;
    bool operator==(const AckRange&) const = default;
};

// A read packet; spans point into the bytes it was read from. Reused across packets so a
// steady stream allocates nothing.
struct FramePacket {
    FramePacketType type = FramePacketType::SmallReliable;
    uint64_t sequence = 0;
    uint8_t channel_id = 0;
    std::vector<SmallMessageView> messages;  // small packets
    SliceView slice;                         // slice packets
    std::vector<AckRange> ranges;            // ack packets, newest first
};

// Reads one whole packet. Fails on a type above 4, a truncated field, trailing bytes, a slice
// count outside 1..1,000,000, an index not below the count, an empty slice or one over 1,200
// bytes, and an ack range that would reach below sequence 0. Never allocates beyond the
// packet's own size.
Status read_frame_packet(std::span<const uint8_t> bytes, FramePacket& out);

// Per-message content of a small packet: length varint and bytes, plus the id for reliable ones.
size_t small_message_content(bool reliable, uint64_t id, size_t length);

void write_small_packet(std::vector<uint8_t>& out, bool reliable, uint64_t sequence, uint8_t channel_id,
                        std::span<const SmallMessageView> messages);
void write_slice_packet(std::vector<uint8_t>& out, bool reliable, uint64_t sequence, uint8_t channel_id,
                        const SliceView& slice);
// Writes the newest ranges (given oldest first, as stored) that keep the packet within
// `max_bytes`; returns how many were written (at least one when any exist).
size_t write_ack_packet(std::vector<uint8_t>& out, uint64_t sequence, std::span<const AckRange> ranges_oldest_first,
                        size_t max_bytes);

}  // namespace quill
